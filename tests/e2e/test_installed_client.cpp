// The installed client (/usr/bin/vantiro) as a desktop user runs it: under its own Xvfb, with a
// private session bus and dconf in a scratch home, against the reference service on the
// address of the installed deployment settings. It must show its window, copy its cores from
// the installed folder, connect in system-proxy mode with one click (traffic through the core's
// port reaches the service) and, when ended, put the desktop proxy back. Skips where the
// package is not installed (scripts/test-package.sh installs it, runs this, and purges it).
#include <grp.h>
#include <pwd.h>
#include <signal.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QScopeGuard>
#include <QUrl>
#include <QtTest>

#include "config/deployment.h"
#include "reference_service.h"

namespace {

constexpr const char* kClient = "/usr/bin/vantiro";
constexpr const char* kDeployment = "/etc/vantiro/deployment.json";
constexpr const char* kUser = "vtst-desktop";
// The connect control in the 1000 x 760 window.
constexpr int kConnectX = 544;
constexpr int kConnectY = 432;

int runTool(const QStringList& argv) {
    QProcess p;
    p.start(argv.first(), argv.mid(1));
    p.waitForFinished(30000);
    return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
}

}  // namespace

class InstalledClientTest : public QObject {
    Q_OBJECT
    QTemporaryDir home;
    QProcess display, bus;
    QProcessEnvironment env;
    std::unique_ptr<ReferenceService> service;
    bool madeUser = false;
    uid_t uid = 0;
    gid_t gid = 0;

    QStringList asUser(const QStringList& argv) const {
        return QStringList{"--reuid=" + QString::number(uid), "--regid=" + QString::number(gid),
                           "--init-groups"} +
               argv;
    }
    QByteArray run(const QStringList& argv) {
        QProcess p;
        p.setProcessEnvironment(env);
        p.start("setpriv", asUser(argv));
        if (!p.waitForFinished(10000)) {
            p.kill();
            p.waitForFinished();
        }
        return p.readAllStandardOutput().trimmed();
    }
    QByteArray proxy() { return run({"gsettings", "list-recursively", "org.gnome.system.proxy"}); }
    QString coreRecord() const {
        return home.filePath(QStringLiteral("config/Vantiro/vantiro/core.pid"));
    }

  private slots:
    void initTestCase() {
        if (geteuid() != 0) QSKIP("needs root (it runs the client as a user of its own)");
        if (!QFile::exists(kClient) || !QFile::exists(kDeployment))
            QSKIP("the vantiro package is not installed (scripts/test-package.sh installs it)");
        if (!getpwnam(kUser)) {
            // In netdev where there is one, as a desktop user who may use the tunnel would be.
            QStringList add{"useradd",   "--system", "--no-create-home", "--home-dir",
                            home.path(), "--shell",  "/usr/sbin/nologin"};
            if (getgrnam("netdev")) add << QStringLiteral("--groups=netdev");
            QCOMPARE(runTool(add << kUser), 0);
            madeUser = true;
        }
        uid = getpwnam(kUser)->pw_uid;
        gid = getpwnam(kUser)->pw_gid;
        const QString h = home.path();
        QVERIFY(QDir().mkpath(h + "/run"));
        QCOMPARE(::chown(h.toLocal8Bit().constData(), uid, gid), 0);
        QCOMPARE(::chown((h + "/run").toLocal8Bit().constData(), uid, gid), 0);
        QFile::setPermissions(h, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        QFile::setPermissions(h + "/run", QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        env.insert("PATH", "/usr/local/bin:/usr/bin:/bin:/usr/sbin:/sbin");
        env.insert("HOME", h);
        env.insert("XDG_RUNTIME_DIR", h + "/run");
        env.insert("XDG_CONFIG_HOME", h + "/config");
        env.insert("XDG_DATA_HOME", h + "/data");
        env.insert("XDG_CACHE_HOME", h + "/cache");
        env.insert("GSETTINGS_BACKEND", "dconf");
        env.insert("XDG_CURRENT_DESKTOP", "GNOME");
        env.insert("QT_QPA_PLATFORM", "xcb");

        for (int n = 170; n < 190 && display.state() != QProcess::Running; ++n) {
            if (QFile::exists(QStringLiteral("/tmp/.X11-unix/X%1").arg(n))) continue;
            display.start("Xvfb", {QStringLiteral(":%1").arg(n), "-screen", "0", "1280x900x24",
                                   "-ac", "-nolisten", "tcp"});
            if (display.waitForStarted() &&
                QTest::qWaitFor(
                    [n] { return QFile::exists(QStringLiteral("/tmp/.X11-unix/X%1").arg(n)); },
                    5000)) {
                env.insert("DISPLAY", QStringLiteral(":%1").arg(n));
            } else {
                display.kill();
                display.waitForFinished();
            }
        }
        QVERIFY2(env.contains("DISPLAY"), "no Xvfb display");

        bus.setProcessEnvironment(env);
        bus.start("setpriv", asUser({"dbus-daemon", "--session", "--nofork", "--print-address"}));
        QVERIFY(bus.waitForStarted());
        QVERIFY(bus.waitForReadyRead(5000));
        env.insert("DBUS_SESSION_BUS_ADDRESS", QString::fromUtf8(bus.readLine().trimmed()));

        // The service where the installed settings point, with the keys they hold.
        QFile f(kDeployment);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QString why;
        const auto deployment = Deployment::fromJson(f.readAll(), &why);
        QVERIFY2(deployment, qPrintable(why));
        const QUrl api(QStringLiteral("http://") + deployment->apiHosts.first() + ":5087");
        service = std::make_unique<ReferenceService>(*deployment);
        QCOMPARE(service->listen(5087, QHostAddress(api.host())), quint16(5087));
        service->createAccount("pkg@example.com", "secret1", 4102444800LL);
    }

    void cleanupTestCase() {
        for (QProcess* p : {&bus, &display}) {
            p->terminate();
            p->waitForFinished(5000);
        }
        // userdel refuses while a process of the user runs: dconf's writer, started by the
        // session bus, ends a moment after the bus.
        if (madeUser) (void)QTest::qWaitFor([] { return runTool({"userdel", kUser}) == 0; }, 10000);
    }

    void showsItsWindowConnectsAndPutsTheProxyBack() {
        // A proxy of the user's own, which the client must restore exactly.
        run({"gsettings", "set", "org.gnome.system.proxy", "mode", "auto"});
        run({"gsettings", "set", "org.gnome.system.proxy", "autoconfig-url",
             "http://wpad.example/proxy.pac"});
        const QByteArray before = proxy();
        QVERIFY(before.contains("mode 'auto'"));

        const QString prefsDir = home.filePath("config/Vantiro/vantiro");
        QVERIFY(QDir().mkpath(prefsDir));
        QFile prefs(prefsDir + "/preferences.json");
        QVERIFY(prefs.open(QIODevice::WriteOnly));
        prefs.write(QStringLiteral("{\"pref_api_user_token\":\"%1\",\"pref_api_user_email\":"
                                   "\"pkg@example.com\",\"pref_api_user_uid\":1,"
                                   "\"pref_setting_language\":0,"
                                   "\"pref_api_user_selected_line_lid\":\"us-sjc-1\","
                                   "\"pref_api_user_selected_line_name\":\"San Jose\"}")
                        .arg(service->issueToken("pkg@example.com"))
                        .toUtf8());
        prefs.close();
        QVERIFY(runTool({"chown", "-R", QStringLiteral("%1:%2").arg(uid).arg(gid),
                         home.filePath("config")}) == 0);

        QProcess client;
        auto reap = qScopeGuard([&] {
            client.kill();
            client.waitForFinished();
        });
        client.setProcessEnvironment(env);
        client.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        client.start("setpriv", asUser({kClient}));
        QVERIFY(client.waitForStarted());
        QByteArray window;
        QTRY_VERIFY_WITH_TIMEOUT(!(window = run({"xdotool", "search", "--onlyvisible", "--pid",
                                                 QString::number(client.processId())}))
                                      .isEmpty(),
                                 20000);
        window = window.split('\n').last();
        QVERIFY(run({"xdotool", "getwindowname", window}).contains("Vantiro"));

        // Start-up copied the cores out of the installed folder.
        const QString cores = home.filePath("data/Vantiro/vantiro");
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(cores + "/zrt"), 10000);
        for (const char* name : {"zrp", "zrt", "vantiro-tun", "geoip.dat"}) {
            QFile copy(cores + "/" + name), installed(QStringLiteral("/usr/lib/vantiro/") + name);
            QVERIFY(copy.open(QIODevice::ReadOnly) && installed.open(QIODevice::ReadOnly));
            QVERIFY2(copy.readAll() == installed.readAll(), name);
        }

        QTest::qWait(1000);  // the rest of start-up (proxy recovery) runs on the first turns
        run({"xdotool", "mousemove", "--window", window, QString::number(kConnectX),
             QString::number(kConnectY), "click", "1"});
        QTRY_VERIFY_WITH_TIMEOUT(proxy().contains("org.gnome.system.proxy.http host '127.0.0.1'") &&
                                     QFile::exists(coreRecord()),
                                 20000);
        QVERIFY(proxy().contains("org.gnome.system.proxy mode 'manual'"));
        // The core listens a moment after it starts; the service answers on this test's own
        // event loop, so each wait spins it.
        const auto throughCore = [&] {
            QProcess curl;
            curl.start("curl", {"-s", "-o", "/dev/null", "-w", "%{http_code}", "-m", "5", "-x",
                                "http://127.0.0.1:10809", service->baseUrl() + "/generate_204"});
            (void)QTest::qWaitFor([&] { return curl.state() == QProcess::NotRunning; }, 10000);
            return curl.readAllStandardOutput();
        };
        QTRY_COMPARE_WITH_TIMEOUT(throughCore(), QByteArray("204"), 15000);

        QVERIFY(::kill(pid_t(client.processId()), SIGTERM) == 0);
        QVERIFY(client.waitForFinished(10000));
        QCOMPARE(client.exitCode(), 0);
        QCOMPARE(proxy(), before);
        QVERIFY(!QFile::exists(coreRecord()));
    }
};

QTEST_GUILESS_MAIN(InstalledClientTest)
#include "test_installed_client.moc"
