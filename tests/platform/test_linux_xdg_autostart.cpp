/*
 * Checks the desktop entry through which XdgAutostart starts the program at login: where it is
 * put, what it holds, how the program's path is quoted and that it can be removed. HOME and
 * XDG_CONFIG_HOME are pointed into a temporary directory, the first once and the second before
 * each test function, because entryPath() follows the environment.
 */
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include "platform/linux/xdg_autostart.h"

// The entry in a scratch XDG_CONFIG_HOME (and HOME), never the user's own.
class TestLinuxXdgAutostart : public QObject {
    Q_OBJECT
    QTemporaryDir scratch;
    QByteArray savedConfig, savedHome;

    // Only a path: the test does not create this folder, so the first setEnabled(true) has to.
    QString configHome() const { return scratch.filePath(QStringLiteral("config")); }
    QString entry() const {
        return configHome() + QStringLiteral("/autostart/com.vantiro.Vantiro.desktop");
    }
    // A file that cannot be opened reads as empty, which then fails the check of the first line.
    static QByteArray read(const QString& path) {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

  private slots:
    void initTestCase() {
        QVERIFY(scratch.isValid());
        savedConfig = qgetenv("XDG_CONFIG_HOME");
        savedHome = qgetenv("HOME");
        qputenv("HOME", scratch.filePath(QStringLiteral("home")).toUtf8());
    }
    // Qt Test runs this before every test function and data row, which undoes what
    // configHomeFallsBackToHome() does to the variable.
    void init() { qputenv("XDG_CONFIG_HOME", configHome().toUtf8()); }
    void cleanupTestCase() {
        qputenv("XDG_CONFIG_HOME", savedConfig);
        qputenv("HOME", savedHome);
    }

    // Written where the desktop looks, with the program quoted as the Exec rules ask; removed
    // again without touching the folder's other entries.
    void entryIsWrittenAndRemoved() {
        // The space in the folder name is what makes the quotes in the Exec line necessary. The
        // program itself is never created.
        const QString program = scratch.filePath(QStringLiteral("my apps/vantiro"));
        XdgAutostart autostart(program);
        QVERIFY(!autostart.isEnabled());
        QVERIFY(autostart.setEnabled(true));
        QCOMPARE(XdgAutostart::entryPath(), entry());
        QVERIFY(autostart.isEnabled());
        const QByteArray text = read(entry());
        // Split so that the checks below match whole lines, not parts of longer ones.
        const QByteArrayList lines = text.split('\n');
        QCOMPARE(lines.first(), QByteArray("[Desktop Entry]"));
        QVERIFY(lines.contains("Type=Application"));
        QVERIFY(lines.contains("Name=Vantiro VPN"));
        QVERIFY(lines.contains("X-GNOME-Autostart-enabled=true"));
        // The option stands outside the quotes, as an argument of its own.
        QVERIFY(lines.contains("Exec=\"" + program.toUtf8() + "\" --minimized"));

        // The desktop's own checker agrees, where it is installed.
        const QString validate = QStandardPaths::findExecutable("desktop-file-validate");
        if (!validate.isEmpty()) {
            QProcess check;
            check.start(validate, {entry()});
            QVERIFY(check.waitForFinished(10000));
            QVERIFY2(check.exitCode() == 0, check.readAllStandardOutput().constData());
        }

        // Made only now, since the autostart folder exists only after the entry has been written.
        QFile other(configHome() + QStringLiteral("/autostart/other.desktop"));
        QVERIFY(other.open(QIODevice::WriteOnly));
        other.close();
        QVERIFY(autostart.setEnabled(false));
        QVERIFY(!QFile::exists(entry()));
        QVERIFY(!autostart.isEnabled());
        QVERIFY(QFile::exists(other.fileName()));
        QVERIFY(autostart.setEnabled(false));  // already gone: nothing to do
        other.remove();
    }

    // One argument each, quoted when it holds a reserved character; '$', '"', '`' and '\' are
    // escaped inside the quotes, and the file's own escapes double every backslash.
    void execArgumentQuoting_data() {
        QTest::addColumn<QString>("arg");
        QTest::addColumn<QString>("written");
        QTest::newRow("plain") << "/usr/bin/vantiro"
                               << "/usr/bin/vantiro";
        QTest::newRow("space") << "/opt/my apps/vantiro"
                               << "\"/opt/my apps/vantiro\"";
        QTest::newRow("dollar") << "/opt/a$b/vantiro"
                                << "\"/opt/a\\\\$b/vantiro\"";
        QTest::newRow("quote") << "/opt/a\"b/v"
                               << "\"/opt/a\\\\\"b/v\"";
        // One backslash becomes two by the quoting rule and four by the file's own escapes; the
        // literal here shows each of them doubled once more for C++.
        QTest::newRow("backslash") << "/opt/a\\b/v"
                                   << "\"/opt/a\\\\\\\\b/v\"";
        QTest::newRow("backtick") << "/opt/a`b/v"
                                  << "\"/opt/a\\\\`b/v\"";
        // Exec uses '%' for field codes, so a literal one is doubled. It is not a reserved
        // character and calls for no quotes.
        QTest::newRow("percent") << "/opt/100%/v"
                                 << "/opt/100%%/v";
        // The break becomes a backslash and an n, with a single backslash: this is the file's own
        // escape and must not go through the doubling.
        QTest::newRow("newline") << "/opt/a\nb/v"
                                 << "\"/opt/a\\nb/v\"";
        // Reserved, so the argument is quoted, but not among the characters escaped inside the
        // quotes.
        QTest::newRow("single quote") << "/opt/it's/v"
                                      << "\"/opt/it's/v\"";
    }
    void execArgumentQuoting() {
        QFETCH(QString, arg);
        QFETCH(QString, written);
        QCOMPARE(XdgAutostart::execArgument(arg), written);
    }

    // An unset or relative XDG_CONFIG_HOME means ~/.config.
    void configHomeFallsBackToHome_data() {
        QTest::addColumn<QByteArray>("value");
        // An empty value stands for removing the variable.
        QTest::newRow("unset") << QByteArray();
        QTest::newRow("relative") << QByteArray("relative/config");
    }
    void configHomeFallsBackToHome() {
        QFETCH(QByteArray, value);
        if (value.isEmpty())
            qunsetenv("XDG_CONFIG_HOME");
        else
            qputenv("XDG_CONFIG_HOME", value);
        // homePath() reads HOME, which initTestCase has pointed into the scratch directory.
        QCOMPARE(
            XdgAutostart::entryPath(),
            QDir::homePath() + QStringLiteral("/.config/autostart/com.vantiro.Vantiro.desktop"));
    }
};

QTEST_GUILESS_MAIN(TestLinuxXdgAutostart)
#include "test_linux_xdg_autostart.moc"
