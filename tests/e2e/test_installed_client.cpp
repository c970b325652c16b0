// The installed client (/usr/bin/vantiro) as a desktop user runs it: under its own Xvfb, with a
// private session bus and dconf in a scratch home, against the reference service on the
// address of the installed deployment settings. It must show its window, copy its cores from
// the installed folder, connect in system-proxy mode with one click (traffic through the core's
// port reaches the service) and, when ended, put the desktop proxy back. Skips where the
// package is not installed (scripts/test-package.sh installs it, runs this, and purges it).
#include <grp.h>
#include <pwd.h>
#include <signal.h>

#include <QFile>
#include <QProcess>
#include <QScopeGuard>
#include <QUrl>
#include <QtTest>
#include <memory>

#include "config/deployment.h"
#include "reference_service.h"
#include "support/desktop_session.h"

namespace {

constexpr const char* kClient = "/usr/bin/vantiro";
constexpr const char* kDeployment = "/etc/vantiro/deployment.json";
constexpr const char* kUser = "vtst-desktop";

int runTool(const QStringList& argv) {
    QProcess p;
    p.start(argv.first(), argv.mid(1));
    p.waitForFinished(30000);
    return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
}

}  // namespace

class InstalledClientTest : public QObject {
    Q_OBJECT
    std::unique_ptr<DesktopSession> desktop;
    std::unique_ptr<ReferenceService> service;
    bool madeUser = false;

    QByteArray proxy() const {
        return desktop->run({"gsettings", "list-recursively", "org.gnome.system.proxy"});
    }
    QString coreRecord() const {
        return desktop->filePath(QStringLiteral("config/Vantiro/vantiro/core.pid"));
    }

  private slots:
    void initTestCase() {
        if (geteuid() != 0) QSKIP("needs root (it runs the client as a user of its own)");
        if (!QFile::exists(kClient) || !QFile::exists(kDeployment))
            QSKIP("the vantiro package is not installed (scripts/test-package.sh installs it)");
        if (!getpwnam(kUser)) {
            // In netdev where there is one, as a desktop user who may use the tunnel would be.
            QStringList add{"useradd", "--system", "--no-create-home", "--shell",
                            "/usr/sbin/nologin"};
            if (getgrnam("netdev")) add << QStringLiteral("--groups=netdev");
            QCOMPARE(runTool(add << kUser), 0);
            madeUser = true;
        }
        desktop = std::make_unique<DesktopSession>(QString::fromLatin1(kUser));
        QVERIFY2(desktop->setUp(), qPrintable(desktop->why()));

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
        desktop.reset();
        // userdel refuses while a process of the user runs: dconf's writer, started by the
        // session bus, ends a moment after the bus.
        if (madeUser) (void)QTest::qWaitFor([] { return runTool({"userdel", kUser}) == 0; }, 10000);
    }

    void showsItsWindowConnectsAndPutsTheProxyBack() {
        // A proxy of the user's own, which the client must restore exactly.
        desktop->run({"gsettings", "set", "org.gnome.system.proxy", "mode", "auto"});
        desktop->run({"gsettings", "set", "org.gnome.system.proxy", "autoconfig-url",
                      "http://wpad.example/proxy.pac"});
        const QByteArray before = proxy();
        QVERIFY(before.contains("mode 'auto'"));
        QVERIFY(desktop->signIn("pkg@example.com", service->issueToken("pkg@example.com")));

        QProcess client;
        auto reap = qScopeGuard([&] {
            // After a failed check: asked to end, the client stops its core too.
            client.terminate();
            if (!client.waitForFinished(10000)) {
                client.kill();
                client.waitForFinished();
            }
        });
        client.setProcessEnvironment(desktop->environment());
        client.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        const QStringList command = desktop->asUser({kClient});
        client.start(command.first(), command.mid(1));
        QVERIFY(client.waitForStarted());
        const QByteArray window = desktop->waitForWindow(client.processId(), 20000);
        QVERIFY2(!window.isEmpty(), "the client's window did not show");
        QVERIFY(desktop->run({"xdotool", "getwindowname", window}).contains("Vantiro"));

        // Start-up copied the cores out of the installed folder.
        const QString cores = desktop->filePath("data/Vantiro/vantiro");
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(cores + "/zrt"), 10000);
        for (const char* name : {"zrp", "zrt", "vantiro-tun", "geoip.dat"}) {
            QFile copy(cores + "/" + name), installed(QStringLiteral("/usr/lib/vantiro/") + name);
            QVERIFY(copy.open(QIODevice::ReadOnly) && installed.open(QIODevice::ReadOnly));
            QVERIFY2(copy.readAll() == installed.readAll(), name);
        }

        QTest::qWait(1000);  // the rest of start-up (proxy recovery) runs on the first turns
        desktop->click(window, DesktopSession::kConnectX, DesktopSession::kConnectY);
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
