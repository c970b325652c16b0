// The installed package's tunnel as a user meets it: the installed client (/usr/bin/vantiro),
// set to the adapter tunnel, run by a member of netdev on a desktop of the test's own, with the
// helper started as its systemd unit starts it, on a private system bus made of the installed
// bus policies, the real polkitd reading the installed action and rule (HelperBus). All of it
// runs inside the namespaces of a NetnsLab: the reference service on the client namespace's
// loopback, and a page that only the line's server reaches. Skips where the package is not
// installed (scripts/test-package.sh installs it, runs this, and purges it).
#include <pwd.h>
#include <signal.h>

#include <QFile>
#include <QJsonObject>
#include <QScopeGuard>
#include <QUrl>
#include <QtTest>
#include <memory>

#include "config/deployment.h"
#include "config/pref_keys.h"
#include "reference_service.h"
#include "support/desktop_session.h"
#include "support/helper_bus.h"
#include "support/netns_lab.h"

namespace {

constexpr const char* kClient = "/usr/bin/vantiro";
constexpr const char* kHelper = "/usr/lib/vantiro/vantiro-helper";
constexpr const char* kDeployment = "/etc/vantiro/deployment.json";
constexpr const char* kUnit = "/lib/systemd/system/vantiro-helper.service";
constexpr const char* kActivation = "/usr/share/dbus-1/system-services/com.vantiro.Helper.service";
constexpr const char* kEmail = "pkg@example.com";

// The value of `key` in an INI-style file (unit or D-Bus service file).
QString keyOf(const QString& path, const QString& key) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return QString();
    for (const QByteArray& line : f.readAll().split('\n')) {
        if (line.startsWith(key.toUtf8() + '=')) return QString::fromUtf8(line.mid(key.size() + 1));
    }
    return QString();
}

}  // namespace

class InstalledTunnelTest : public QObject {
    Q_OBJECT
    std::unique_ptr<NetnsLab> lab;
    std::unique_ptr<HelperBus> hb;
    std::unique_ptr<ReferenceService> service;
    std::unique_ptr<DesktopSession> desktop;

    QByteArray throughTunnel() const { return lab->throughTunnel(); }

  private slots:
    void initTestCase() {
        if (geteuid() != 0) QSKIP("needs root (it makes namespaces and users)");
        if (!QFile::exists(kClient) || !QFile::exists(kHelper) || !QFile::exists(kUnit))
            QSKIP("the vantiro package is not installed (scripts/test-package.sh installs it)");
        QVERIFY2(getpwnam("_vantiro"), "the package made no engine user _vantiro");
        lab = std::make_unique<NetnsLab>(QStringLiteral("pkg"));
        if (!lab->setUp()) {
            const QByteArray why = "network namespaces cannot be made here: " + lab->why().toUtf8();
            QSKIP(why.constData());
        }
        hb = std::make_unique<HelperBus>(*lab, QStringLiteral("pkg"),
                                         HelperBus::Authority::Installed);
        if (!hb->setUp()) QSKIP(qPrintable(hb->why()));

        // The helper as systemd would start it: the unit's ExecStart, which the D-Bus
        // activation file names too.
        const QString exec = keyOf(kUnit, "ExecStart");
        QCOMPARE(exec, QString::fromLatin1(kHelper));
        QCOMPARE(keyOf(kActivation, "Exec"), exec);
        QCOMPARE(keyOf(kActivation, "SystemdService"), QStringLiteral("vantiro-helper.service"));
        QVERIFY(hb->startHelper(exec.split(' ', Qt::SkipEmptyParts)));

        // The service where the installed settings point, with their keys, on the loopback of
        // the namespace the client runs in; every line's exit is the lab's line server.
        QFile f(kDeployment);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QString why;
        const auto deployment = Deployment::fromJson(f.readAll(), &why);
        QVERIFY2(deployment, qPrintable(why));
        const QUrl api(QStringLiteral("http://") + deployment->apiHosts.first() + ":5087");
        service = std::make_unique<ReferenceService>(*deployment);
        quint16 port = 0;
        QVERIFY(
            lab->inClientNetwork([&] { port = service->listen(5087, QHostAddress(api.host())); }));
        QCOMPARE(port, quint16(5087));
        service->setLineExit(lab->lineExit());
        service->createAccount(QString::fromLatin1(kEmail), QStringLiteral("secret1"),
                               4102444800LL);

        desktop = std::make_unique<DesktopSession>(hb->allowedUser());
        QVERIFY2(desktop->setUp(), qPrintable(desktop->why()));
    }

    void cleanupTestCase() {
        desktop.reset();
        service.reset();
        hb.reset();
        lab.reset();
    }

    // polkit decides: the installed rule lets netdev in; anyone else, with no session and no
    // agent to ask an administrator, is refused and nothing changes.
    void polkitRefusesAUserOutsideNetdev() {
        const auto refused =
            hb->call({"com.vantiro.Helper1.SetKillSwitch", "true", "false"}, hb->otherUser());
        QVERIFY(refused.code != 0);
        QVERIFY2(refused.err.contains("NotAuthorized"), refused.err.constData());
        QVERIFY(hb->tableGone());
    }

    void theClientConnectsThroughTheTunnelAndLeavesNothingBehind() {
        QVERIFY(desktop->signIn(QString::fromLatin1(kEmail),
                                service->issueToken(QString::fromLatin1(kEmail)),
                                {{PrefKeys::SETTING_INTERFACE_MODE, 0},
                                 {PrefKeys::API_USER_CONNECTION_MODE, "global"}}));
        auto client = lab->clientProcess(hb->asUser(hb->allowedUser(), {kClient}));
        client->setProcessEnvironment(desktop->environment());
        client->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        auto reap = qScopeGuard([&] {
            client->kill();
            client->waitForFinished();
        });
        client->start();
        QVERIFY(client->waitForStarted());
        const QByteArray window = desktop->waitForWindow(client->processId(), 20000);
        QVERIFY2(!window.isEmpty(), "the client's window did not show");

        // One click: the client arms the kill switch, as it does in this mode unless told not
        // to, and its zrt has the helper bring the tunnel up.
        QTest::qWait(1000);  // the rest of start-up runs on the first turns
        desktop->click(window, DesktopSession::kConnectX, DesktopSession::kConnectY);
        QByteArray state;
        QTRY_VERIFY_WITH_TIMEOUT((state = hb->state()).contains("'tunnel': <'up'>"), 20000);
        QVERIFY2(state.contains("'kill_switch': <'armed'>"), state.constData());
        QTRY_COMPARE_WITH_TIMEOUT(throughTunnel(), lab->helloText(), 10000);
        QCOMPARE(hb->leaks(), QStringList());

        // Ended by a signal, not by the user: its zrt has the tunnel taken down, and the
        // switch stays armed, so nothing gets out beside the tunnel.
        const qint64 zrt = HelperBus::processOf(QStringLiteral("zrt"), hb->allowedUser());
        QVERIFY(zrt > 0);
        QVERIFY(::kill(pid_t(client->processId()), SIGTERM) == 0);
        QVERIFY(client->waitForFinished(15000));
        QCOMPARE(client->exitStatus(), QProcess::NormalExit);
        QCOMPARE(client->exitCode(), 0);
        QTRY_VERIFY_WITH_TIMEOUT(
            hb->tunnelGone() && HelperBus::processOf(QStringLiteral("zrt"), hb->allowedUser()) < 0,
            10000);
        state = hb->state();
        QVERIFY2(state.contains("'tunnel': <'down'>") && state.contains("'kill_switch': <'armed'>"),
                 state.constData());
        QVERIFY(!hb->tableGone());
        QCOMPARE(hb->leaks(), QStringList());

        // Lifted through the helper: everything gets out again, the table is gone, and the
        // helper's stop leaves nothing in the namespace.
        QVERIFY(hb->setKillSwitch(false));
        QVERIFY(hb->tableGone());
        QCOMPARE(hb->leaks(), QStringList({"tcp", "udp", "dns"}));
        hb->stopHelper();
        QCOMPARE(hb->helper()->exitStatus(), QProcess::NormalExit);
        QVERIFY(hb->tunnelGone());
        QVERIFY(hb->tableGone());
    }
};

QTEST_GUILESS_MAIN(InstalledTunnelTest)
#include "test_installed_tunnel.moc"
