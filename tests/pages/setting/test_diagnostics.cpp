// "Save diagnostics": the list shown before saving, the archive written where the user chose,
// and no secret in any of its files.
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include "app/my_app.h"
#include "base/debug_log.h"
#include "base/log_filter.h"
#include "base/log_ring.h"
#include "connection/core_platform.h"
#include "event/feedback.h"
#include "l10n/app_localization_delegate.h"
#include "l10n/current_locale.h"
#include "l10n/s.h"
#include "package_info.h"
#include "pages/setting/diagnostics_bundle.h"
#include "pages/setting/diagnostics_dialog.h"
#include "pages/setting/setting.h"
#include "support/fakes.h"
#include "support/secret_sample.h"
#include "support/tar_reader.h"
#include "ui/navigator.h"

namespace {

// Looks a member up by its full name, folder and slash included. When it is absent, the text names
// the file, for example "<missing log.txt>", so a QVERIFY2 that prints the returned text tells a
// missing file from wrong contents.
QString memberText(const QList<TarReader::Member>& members, const QString& file) {
    for (const TarReader::Member& m : members) {
        if (m.name == DiagnosticsBundle::kFolder + QLatin1Char('/') + file)
            return QString::fromUtf8(m.data);
    }
    return QStringLiteral("<missing %1>").arg(file);
}

}  // namespace

// Qt Test runs initTestCase once and init and cleanup around every test function and every data
// row. The application, locale and page are therefore new for each row, while m_world lives
// through the whole class and init has to put its fakes back by hand.
class TestDiagnostics : public QObject {
    Q_OBJECT

    TestWorld* m_world = nullptr;
    CurrentLocale* m_locale = nullptr;
    MyApp* m_app = nullptr;
    Setting* m_page = nullptr;
    SecretSample m_secrets;
    // An ordinary log line without a secret. init logs it and the archive test looks for it in
    // log.txt, which shows that hiding secrets doesn't drop harmless lines.
    const QString kEvent = QStringLiteral("connection: CoreStarted in Connecting -> Connected");

    // Returns null when no dialog has appeared within 5 seconds, so callers check the result
    // before using it.
    DiagnosticsDialog* openByClick() {
        QTest::mouseClick(m_page->row(Setting::DiagnosticsRow), Qt::LeftButton);
        // In the tunnel mode the helper is asked first; here it cannot be, and says so later.
        (void)QTest::qWaitFor([this] { return m_page->diagnosticsDialog() != nullptr; }, 5000);
        return m_page->diagnosticsDialog();
    }

  private slots:
    void initTestCase() {
        m_world = new TestWorld(151);
        S::resetForTesting();
        AppLocalizationDelegate::resetForTesting();
    }
    // The order matters: the fakes, the log filter and the ring are cleared first, then the sample
    // secrets and the event are written, and only then is the application built. Clearing the ring
    // any later would wipe the very lines the tests look for.
    void init() {
        m_world->resetPreferences();
        m_world->saveFileChooser.asked.clear();
        // With an empty answer the chooser acts as if the user had cancelled it. A test that wants
        // a file written has to set a path before it clicks Save.
        m_world->saveFileChooser.answer.clear();
        m_world->systemInfo.desktop = {QStringLiteral("XDG_CURRENT_DESKTOP=ubuntu:GNOME"),
                                       QStringLiteral("XDG_SESSION_TYPE=wayland")};
        m_world->systemProxy.enabled = false;
        m_world->systemProxy.server.clear();
        LogFilter::forgetSecretsForTesting();
        DebugLog::ring().clear();
        m_secrets.writeToPreferences();
        m_secrets.writeToLog();
        VLOG() << kEvent;

        m_locale = new CurrentLocale;
        m_app = new MyApp(m_locale);
        m_app->resize(1000, 760);
        m_app->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_app));
        // The cast gives null both when nothing was pushed and when the page is of another type,
        // so the one check below covers both.
        m_page = qobject_cast<Setting*>(MyApp::navigator()->push("/setting"));
        QVERIFY(m_page);
    }
    void cleanup() {
        // The application was built on the locale object, so it is deleted before the locale.
        delete m_app;
        delete m_locale;
    }
    void cleanupTestCase() { delete m_world; }

    // The dialog lists the bundle's files; Save writes that very list to the chosen file, a
    // tar that a strict reader and the system's tar both read, with no secret in any member.
    void writesWhatItListsAndNoSecret() {
        // Setting the program's own address as the desktop proxy is what makes proxy.txt answer
        // "points at this program: yes" further down.
        m_world->systemProxy.enabled = true;
        m_world->systemProxy.server = CorePlatform::current().proxyAddress;
        DiagnosticsDialog* d = openByClick();
        QVERIFY(d);
        QVERIFY(d->isVisible());
        QCOMPARE(d->card()->accessibleName(), S().Save_diagnostics());
        QStringList listedNames;
        QStringList listedFiles;
        for (const DiagnosticsBundle::Member& m : d->bundle().members()) {
            // Full names are kept for the comparison with the archive. The last part after the
            // slash is kept for the fixed list below and for the texts in the dialog.
            listedNames << m.name;
            listedFiles << m.name.section(QLatin1Char('/'), -1);
        }
        // Comparing lists fixes the order as well as the set. helper.txt belongs here because the
        // stored interface mode is 0, the tunnel mode, as the check of settings.txt confirms.
        QCOMPARE(listedFiles,
                 (QStringList{"about.txt", "settings.txt", "log.txt", "proxy.txt", "helper.txt"}));
        // Equal sizes are established first, so the index in the loop stays in range for both
        // lists.
        QCOMPARE(d->entries().size(), listedFiles.size());
        for (int i = 0; i < listedFiles.size(); ++i) {
            QVERIFY(d->entries().at(i)->text().contains(listedFiles.at(i)));
            QVERIFY(d->entries().at(i)->text().contains(d->bundle().members().at(i).description));
        }
        // The contents are copied before Save is clicked. The archive is then held against what
        // the dialog showed, and gathering the data again at save time would be noticed.
        QList<QByteArray> listedData;
        for (const DiagnosticsBundle::Member& m : d->bundle().members()) listedData << m.data;

        // Written after the list was taken: not part of what was shown, so not saved.
        VLOG() << "after the list";
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("support.tar"));
        m_world->saveFileChooser.answer = path;
        QTest::mouseClick(d->saveButton(), Qt::LeftButton);
        // Nothing waits between the click and this check, so asking for the path, writing and
        // hiding must all be done inside the click handler. An asynchronous save would need a wait
        // here.
        QVERIFY(!d->isVisible());
        QCOMPARE(m_world->saveFileChooser.asked.size(), 1);
        QVERIFY(m_world->saveFileChooser.asked.first().fileName.endsWith(QLatin1String(".tar")));

        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        // Masks out the read bits of group and others and expects none to be left. Mode 0600 gives
        // an empty set, while 0644 would leave both bits and fail.
        QCOMPARE(file.permissions() & (QFile::ReadGroup | QFile::ReadOther), QFile::Permissions());
        const auto members = TarReader::read(file.readAll());
        QVERIFY(members);
        QStringList names;
        for (const TarReader::Member& m : *members) names << m.name;
        // Once the names match, both lists have the same length, so the loop below may use one
        // index for the archive and for listedData.
        QCOMPARE(names, listedNames);
        for (int i = 0; i < members->size(); ++i) {
            const TarReader::Member& m = members->at(i);
            QCOMPARE(m.data, listedData.at(i));
            const QString text = QString::fromUtf8(m.data);
            QVERIFY2(m_secrets.foundIn(text).isEmpty(),
                     qPrintable(m.name + QStringLiteral(" gives away ") +
                                m_secrets.foundIn(text).join(QStringLiteral(", "))));
            QVERIFY2(!text.contains(QLatin1String("after the list")), qPrintable(m.name));
        }

        const QString about = memberText(*members, QStringLiteral("about.txt"));
        QVERIFY2(about.contains(QLatin1String(qVersion())), qPrintable(about));
        QVERIFY(about.contains(QLatin1String(PackageInfo::kVersionName)));
        QVERIFY(about.contains(m_world->systemInfo.product));
        QVERIFY(about.contains(QLatin1String("XDG_CURRENT_DESKTOP=ubuntu:GNOME")));
        QVERIFY(about.contains(QLatin1String("XDG_SESSION_TYPE=wayland")));
        QVERIFY(!about.contains(m_world->systemInfo.user));  // the account name stays home

        const QString settings = memberText(*members, QStringLiteral("settings.txt"));
        for (const char* line : {"pref_setting_block_ads: 1", "pref_setting_interface_mode: 0",
                                 "pref_api_user_connection_mode: global", "signed in: yes"})
            QVERIFY2(settings.contains(QLatin1String(line)), qPrintable(settings));
        // Account records are named, never given.
        QVERIFY(settings.contains(QLatin1String("pref_api_user_info")));
        QVERIFY(!settings.contains(QLatin1String("4242")));

        const QString log = memberText(*members, QStringLiteral("log.txt"));
        QVERIFY2(log.contains(kEvent), qPrintable(log));
        // Together with the event above, this shows that the log is filtered piece by piece: the
        // configuration gives way to a marker and the rest stays.
        QVERIFY(log.contains(QLatin1String("[core configuration hidden]")));

        const QString proxy = memberText(*members, QStringLiteral("proxy.txt"));
        QVERIFY2(proxy.contains(QLatin1String("desktop proxy enabled: yes")), qPrintable(proxy));
        QVERIFY(proxy.contains(QLatin1String("points at this program: yes")));

        // The system's tar agrees.
        const QString tarTool = QStandardPaths::findExecutable(QStringLiteral("tar"));
        // On a machine without tar this part is skipped and the test can still pass on TarReader's
        // word alone. With -tf the tool prints one name per line, and the empty part after the
        // last newline is dropped before comparing.
        if (!tarTool.isEmpty()) {
            QProcess tar;
            tar.start(tarTool, {QStringLiteral("-tf"), path});
            QVERIFY(tar.waitForFinished());
            QCOMPARE(tar.exitCode(), 0);
            QCOMPARE(QString::fromUtf8(tar.readAllStandardOutput())
                         .split(QLatin1Char('\n'), Qt::SkipEmptyParts),
                     listedNames);
        }
    }

    // The proxy's state tells the program's own proxy from one the user set.
    void proxyStateTellsOursFromTheUsers_data() {
        QTest::addColumn<bool>("enabled");
        QTest::addColumn<QString>("server");
        QTest::addColumn<QString>("expected");
        // The data function runs after initTestCase but before init, so it can use what the former
        // set up but not the application or the page of the coming row.
        const QString ours = CorePlatform::current().proxyAddress;
        QTest::newRow("off") << false << QString() << "enabled: no|points at this program: no";
        QTest::newRow("ours") << true << ours << "enabled: yes|points at this program: yes";
        // The proxy is enabled here as well, so the answer "no" has to come from comparing
        // addresses and not from the enabled flag. The user's address is expected in the text.
        QTest::newRow("the user's")
            << true << QStringLiteral("http://10.1.2.3:3128")
            << "enabled: yes|server: http://10.1.2.3:3128|points at this program: no";
    }
    void proxyStateTellsOursFromTheUsers() {
        QFETCH(bool, enabled);
        QFETCH(QString, server);
        QFETCH(QString, expected);
        m_world->systemProxy.enabled = enabled;
        m_world->systemProxy.server = server;
        const DiagnosticsBundle bundle = DiagnosticsBundle::collect();
        QString proxy;
        for (const auto& m : bundle.members()) {
            if (m.name.endsWith(QLatin1String("/proxy.txt"))) proxy = QString::fromUtf8(m.data);
        }
        QVERIFY(!proxy.isEmpty());
        // Each part between the bars is looked for separately, so neither their order nor the text
        // between them matters. "enabled: yes" is also found inside "desktop proxy enabled: yes".
        for (const QString& part : expected.split(QLatin1Char('|')))
            QVERIFY2(proxy.contains(part), qPrintable(proxy));
    }

    // The helper's state joins the bundle in the tunnel mode only, as asked or as unknown.
    void helperStateInTheTunnelModeOnly() {
        auto names = [](const DiagnosticsBundle& b) {
            QStringList n;
            for (const auto& m : b.members()) n << m.name.section(QLatin1Char('/'), -1);
            return n;
        };
        Preferences::instance().setInt(PrefKeys::SETTING_INTERFACE_MODE, 1);
        // A helper state is handed in although the mode is 1, which shows that the stored mode
        // decides about helper.txt and not the presence of an answer.
        QVERIFY(!names(DiagnosticsBundle::collect({{QStringLiteral("tunnel: up")}}))
                     .contains(QStringLiteral("helper.txt")));
        Preferences::instance().setInt(PrefKeys::SETTING_INTERFACE_MODE, 0);
        const DiagnosticsBundle asked = DiagnosticsBundle::collect(
            {{QStringLiteral("tunnel: up"), QStringLiteral("kill switch: armed")}});
        // The checks below take the last member, so helper.txt must stay at the end of the bundle.
        QCOMPARE(names(asked).last(), QStringLiteral("helper.txt"));
        // Trimming removes a final newline that would otherwise count as a third, empty line. Two
        // state lines then give exactly two parts.
        QCOMPARE(asked.members().last().data.trimmed().split('\n').size(), 2);
        QVERIFY(asked.members().last().data.contains("kill switch: armed"));
        // Without an argument the file is still there in the tunnel mode and says that the helper
        // gave no answer.
        QVERIFY(DiagnosticsBundle::collect().members().last().data.contains("could not be asked"));
    }

    void cancellingWritesNothing_data() {
        QTest::addColumn<QString>("how");
        QTest::newRow("Cancel") << "cancel";
        QTest::newRow("Escape") << "escape";
        QTest::newRow("save dialog cancelled") << "chooser";
    }
    void cancellingWritesNothing() {
        QFETCH(QString, how);
        DiagnosticsDialog* d = openByClick();
        QVERIFY(d);
        QSignalSpy dismissed(d, &ModalOverlay::dismissed);
        if (how == QLatin1String("cancel")) {
            QTest::mouseClick(d->cancelButton(), Qt::LeftButton);
        } else if (how == QLatin1String("escape")) {
            QTest::keyClick(d, Qt::Key_Escape);
        } else {
            QTest::mouseClick(d->saveButton(), Qt::LeftButton);  // the chooser answers "cancel"
        }
        QVERIFY(!d->isVisible());
        // The dialog hides in all three cases, but dismissed is emitted only for Cancel and
        // Escape. Backing out of the file chooser counts 0, and it is the one case in which the
        // chooser was asked at all.
        QCOMPARE(dismissed.count(), how == QLatin1String("chooser") ? 0 : 1);
        QCOMPARE(m_world->saveFileChooser.asked.size(), how == QLatin1String("chooser") ? 1 : 0);
        QVERIFY(Feedback::instance().shownSnacks().isEmpty());
    }
};

// Supplies main() with a QApplication. The .moc include after it is needed because the Q_OBJECT
// class is defined in a source file and not in a header.
QTEST_MAIN(TestDiagnostics)
#include "test_diagnostics.moc"
