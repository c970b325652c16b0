#include <QDir>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>
#include <deque>

#include "base/shell_words.h"
#include "connection/core_files.h"
#include "event/app_config.h"
#include "event/events.h"
#include "init/admin_permissions.h"
#include "init/init.h"
#include "support/fakes.h"
#include "support/network_watch.h"

using Choice = Init::AdminAlertChoice;
Q_DECLARE_METATYPE(QList<bool>)
Q_DECLARE_METATYPE(QList<Init::AdminAlertChoice>)

namespace {

const QString kCore =
    QStringLiteral("/Applications/Vantiro.app/Contents/Resources/assets/core/zrta");

// Reads an AppleScript string literal at the start of `text` the way AppleScript does (\" and \\
// are escapes) and gives its text and what follows it.
std::optional<std::pair<QString, QString>> readAppleScriptString(const QString& text) {
    if (!text.startsWith(QLatin1Char('"'))) return std::nullopt;
    QString out;
    for (qsizetype i = 1; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c == QLatin1Char('"')) return std::pair(out, text.mid(i + 1));
        if (c == QLatin1Char('\\') && i + 1 < text.size()) {
            out += text.at(++i);
            continue;
        }
        out += c;
    }
    return std::nullopt;
}

}  // namespace

// A Mac as far as the privilege steps can see it: the tunnel core's owner, and the answers a
// person gives to the administrator prompt and to the alert.
class TestAdminPermissions : public QObject {
    Q_OBJECT
    TestWorld world{120};
    bool granted = false;
    std::deque<bool> promptAnswers;  // true: the administrator accepts
    std::deque<Choice> alertAnswers;
    int prompts = 0;
    int alerts = 0;
    int exits = 0;

    ShellResult respond(const QStringList& words) {
        if (words.value(0) == QLatin1String("ls")) {
            const QString owner =
                granted ? QStringLiteral("root  admin") : QStringLiteral("alice  staff");
            return {0,
                    {QStringLiteral("-rwsr-sr-x  1 %1   9.1M Dec 15 10:00 %2")
                         .arg(owner, words.last())}};
        }
        if (words.value(0) == QLatin1String("/usr/bin/osascript")) {
            ++prompts;
            const bool accept = !promptAnswers.empty() && promptAnswers.front();
            if (!promptAnswers.empty()) promptAnswers.pop_front();
            if (accept) granted = true;
            return {accept ? 0 : 1, {}};
        }
        return {127, {}};
    }

  private slots:
    void initTestCase() {
        world.shell.respond = [this](const QStringList& w) { return respond(w); };
        AppConfig::GLOBAL_EVENT_BUS().on<ExitAppEvent>(this, [this] { ++exits; });
        Init::setAdminAlertPresenter([this](QObject*, std::function<void(Choice)> answer) {
            ++alerts;
            const Choice c = alertAnswers.empty() ? Choice::Dismissed : alertAnswers.front();
            if (!alertAnswers.empty()) alertAnswers.pop_front();
            QTimer::singleShot(0, this, [answer, c] { answer(c); });
        });
    }

    void startUpAsksOnceAndAlertsOnlyOnRefusal_data() {
        QTest::addColumn<bool>("ownedByRoot");
        QTest::addColumn<QList<bool>>("prompt");
        QTest::addColumn<QList<Choice>>("alert");
        QTest::addColumn<int>("expectedPrompts");
        QTest::addColumn<int>("expectedAlerts");
        QTest::addColumn<int>("expectedExits");
        QTest::newRow("already root:admin")
            << true << QList<bool>{} << QList<Choice>{} << 0 << 0 << 0;
        QTest::newRow("fresh install")
            << false << QList<bool>{true} << QList<Choice>{} << 1 << 0 << 0;
        QTest::newRow("cancel, Continue, accept")
            << false << QList<bool>{false, true} << QList<Choice>{Choice::Continue} << 2 << 1 << 0;
        QTest::newRow("cancel, Continue, cancel, Exit")
            << false << QList<bool>{false, false} << QList<Choice>{Choice::Continue, Choice::Exit}
            << 2 << 2 << 1;
        QTest::newRow("cancel, Exit")
            << false << QList<bool>{false} << QList<Choice>{Choice::Exit} << 1 << 1 << 1;
        QTest::newRow("cancel, Escape")
            << false << QList<bool>{false} << QList<Choice>{Choice::Dismissed} << 1 << 1 << 0;
    }
    void startUpAsksOnceAndAlertsOnlyOnRefusal() {
        QFETCH(bool, ownedByRoot);
        QFETCH(QList<bool>, prompt);
        QFETCH(QList<Choice>, alert);
        QFETCH(int, expectedPrompts);
        QFETCH(int, expectedAlerts);
        QFETCH(int, expectedExits);
        granted = ownedByRoot;
        promptAnswers.assign(prompt.begin(), prompt.end());
        alertAnswers.assign(alert.begin(), alert.end());
        prompts = alerts = exits = 0;
        world.shell.ran.clear();

        int continued = 0;
        Init::prepareTunnelCore(this, kCore, [&] { ++continued; });
        QTRY_COMPARE(prompts, expectedPrompts);
        QTRY_COMPARE(alerts, expectedAlerts);
        QTRY_COMPARE(exits, expectedExits);
        // Start-up goes on once, after any grant and as the second check starts.
        QTRY_COMPARE(continued, 1);
        QVERIFY(drainPostedEvents());  // and nothing more follows
        QCOMPARE(prompts, expectedPrompts);
        QCOMPARE(alerts, expectedAlerts);
        QCOMPARE(exits, expectedExits);
        QVERIFY(promptAnswers.empty() && alertAnswers.empty());
        // Every listing is of the one core path.
        for (const QString& line : world.shell.ran) {
            if (line.startsWith(QLatin1String("ls")))
                QCOMPARE(line, AdminPermissionCommands::check(kCore));
        }
    }

    void theGrantCommandKeepsThePathOneWordInEveryLayer_data() {
        QTest::addColumn<QString>("path");
        QTest::newRow("space") << "/Applications/Vantiro VPN.app/zrta";
        QTest::newRow("single quote") << "/Users/o'brien/Vantiro.app/zrta";
        QTest::newRow("double quote") << "/Volumes/\"Disk\"/zrta";
        QTest::newRow("backslash") << "/tmp/back\\slash\\\"/zrta";
        QTest::newRow("command substitution") << "/tmp/$(touch pwned)/`touch pwned`/zrta";
        QTest::newRow("all at once") << "/a b/'c'/\"d\"/\\e/$(touch pwned);&&|/zrta";
    }
    void theGrantCommandKeepsThePathOneWordInEveryLayer() {
        QFETCH(QString, path);
        QCOMPARE(ShellWords::split(AdminPermissionCommands::check(path)),
                 std::optional(QStringList{"ls", "-lh", path}));

        // Layer 1: the command line the runner splits.
        const auto words = ShellWords::split(AdminPermissionCommands::grant(path));
        QVERIFY(words);
        QCOMPARE(words->size(), 3);
        QCOMPARE(words->at(0), QStringLiteral("/usr/bin/osascript"));
        QCOMPARE(words->at(1), QStringLiteral("-e"));
        // Layer 2: the AppleScript string, which must end where the script says it does.
        const QString prefix = QStringLiteral("do shell script ");
        QVERIFY(words->at(2).startsWith(prefix));
        const auto literal = readAppleScriptString(words->at(2).mid(prefix.size()));
        QVERIFY(literal);
        QCOMPARE(literal->second, QStringLiteral(" with administrator privileges"));
        // Layer 3: the shell command, run by a real /bin/sh with stand-ins for chown and chmod
        // that record their arguments.
        QTemporaryDir bin;
        for (const char* tool : {"chown", "chmod"}) {
            QFile f(bin.filePath(QString::fromLatin1(tool)));
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(
                "#!/bin/sh\nprintf '%s\\037' \"$(basename \"$0\")\" \"$@\" >> \"$LOG\"\nprintf "
                "'\\n' >> \"$LOG\"\n");
            f.close();
            f.setPermissions(f.permissions() | QFile::ExeOwner);
        }
        QProcess sh;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("PATH"), bin.path() + QStringLiteral(":/usr/bin:/bin"));
        env.insert(QStringLiteral("LOG"), bin.filePath(QStringLiteral("log")));
        sh.setProcessEnvironment(env);
        sh.setWorkingDirectory(bin.path());
        sh.start(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), literal->first});
        QVERIFY(sh.waitForFinished());
        QCOMPARE(sh.exitCode(), 0);
        QFile log(bin.filePath(QStringLiteral("log")));
        QVERIFY(log.open(QIODevice::ReadOnly));
        const QString sep = QStringLiteral("\x1f");
        const QStringList calls =
            QString::fromUtf8(log.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        QCOMPARE(calls, (QStringList{QStringList{"chown", "root:admin", path, ""}.join(sep),
                                     QStringList{"chmod", "a+rx", path, ""}.join(sep),
                                     QStringList{"chmod", "+s", path, ""}.join(sep)}));
        QVERIFY(!QFile::exists(bin.filePath(QStringLiteral("pwned"))));
    }

    void eachGrantStepRunsOnlyAfterTheOneBefore() {
        QTemporaryDir bin;
        QFile f(bin.filePath(QStringLiteral("chown")));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("#!/bin/sh\nexit 1\n");
        f.close();
        f.setPermissions(f.permissions() | QFile::ExeOwner);
        QFile chmod(bin.filePath(QStringLiteral("chmod")));
        QVERIFY(chmod.open(QIODevice::WriteOnly));
        chmod.write("#!/bin/sh\ntouch \"$MARK\"\n");
        chmod.close();
        chmod.setPermissions(chmod.permissions() | QFile::ExeOwner);
        QProcess sh;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("PATH"), bin.path() + QStringLiteral(":/usr/bin:/bin"));
        env.insert(QStringLiteral("MARK"), bin.filePath(QStringLiteral("chmod-ran")));
        sh.setProcessEnvironment(env);
        sh.start(QStringLiteral("/bin/sh"),
                 {QStringLiteral("-c"), AdminPermissionCommands::grantShellCommand(kCore)});
        QVERIFY(sh.waitForFinished());
        QVERIFY(sh.exitCode() != 0);
        QVERIFY(!QFile::exists(bin.filePath(QStringLiteral("chmod-ran"))));
    }

    // Start-up reaches the steps only on macOS, with the core of the Mac's processor.
    void startUpChecksTheBundleCoreOnMacOnly_data() {
        QTest::addColumn<QString>("os");
        QTest::addColumn<QString>("arch");
        QTest::addColumn<QString>("core");
        QTest::newRow("Apple silicon") << "darwin"
                                       << "arm64"
                                       << "zrta";
        QTest::newRow("Intel Mac") << "darwin"
                                   << "x86_64"
                                   << "zrtx";
        QTest::newRow("Linux") << "linux"
                               << "x86_64"
                               << "";
    }
    void startUpChecksTheBundleCoreOnMacOnly() {
        QFETCH(QString, os);
        QFETCH(QString, arch);
        QFETCH(QString, core);
        QStandardPaths::setTestModeEnabled(true);
        world.systemInfo.os = os;
        world.systemInfo.arch = arch;
        granted = true;
        world.shell.ran.clear();
        QVERIFY(Init::loadSettings(this, {}));
        if (core.isEmpty()) {
            QVERIFY(world.shell.ran.isEmpty());  // the platform is decided synchronously
        } else {
            const QString path = macosCoreBundleDirectory(QCoreApplication::applicationFilePath()) +
                                 QLatin1Char('/') + core;
            QTRY_COMPARE(world.shell.ran, QStringList(2, AdminPermissionCommands::check(path)));
        }
        world.systemInfo.os = QStringLiteral("linux");
        world.systemInfo.arch = QStringLiteral("x86_64");
    }
};

QTEST_GUILESS_MAIN(TestAdminPermissions)
#include "test_admin_permissions.moc"
