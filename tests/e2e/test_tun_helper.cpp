// The real helper (its test build, where a list of allowed uids stands in for polkit) on a
// private system bus inside a network namespace of the test's own, driven by the real zrt as a
// local user. Each state of a connection tries to leak TCP, UDP and DNS beside the tunnel (see
// HelperBus::leaks), which only the kill switch can stop.
#include <signal.h>

#include <QFile>
#include <QProcess>
#include <QtTest>
#include <memory>

#include "core_config_builder.h"
#include "support/helper_bus.h"
#include "support/netns_lab.h"

class TunHelperTest : public QObject {
    Q_OBJECT
    std::unique_ptr<NetnsLab> lab;
    std::unique_ptr<HelperBus> hb;

    QByteArray state() const { return hb->state(); }
    bool setKillSwitch(bool armed) const { return hb->setKillSwitch(armed); }
    QStringList leaks() const { return hb->leaks(); }
    qint64 enginePid() const { return hb->enginePid(); }
    bool tunnelGone() const { return hb->tunnelGone(); }

    // zrt as the client runs it, as `user`; returns once it said the tunnel is ready (or ended).
    std::unique_ptr<QProcess> startZrt(const QString& user) {
        CoreConfigBuilder::Request r;
        r.mode = QStringLiteral("global");
        r.interfaces = QStringLiteral("tun");
        r.exit = lab->lineExit();
        return lab->startTunnelCore(CoreConfigBuilder::build(r),
                                    [&](const QStringList& zrt) { return hb->asUser(user, zrt); });
    }

  private slots:
    void initTestCase() {
        lab = std::make_unique<NetnsLab>(QStringLiteral("hlp"));
        if (!lab->setUp()) {
            const QByteArray why = "network namespaces cannot be made here: " + lab->why().toUtf8();
            QSKIP(why.constData());
        }
        hb =
            std::make_unique<HelperBus>(*lab, QStringLiteral("hlp"), HelperBus::Authority::UidList);
        if (!hb->setUp()) QSKIP(qPrintable(hb->why()));
        QVERIFY(hb->startHelper());
        // Without the helper's table the probes get out: they can see a leak.
        QCOMPARE(leaks(), QStringList({"tcp", "udp", "dns"}));
    }

    void cleanupTestCase() {
        hb.reset();
        lab.reset();
    }

    void killSwitchHoldsInEveryStateUntilDisconnect() {
        // Connecting: the client arms the switch before the tunnel exists.
        QVERIFY(setKillSwitch(true));
        QVERIFY(state().contains("'kill_switch': <'armed'>"));
        QCOMPARE(leaks(), QStringList());
        const auto api = lab->inClient({"curl", "-sS", "-g", "--noproxy", "*", "-m", "5",
                                        QStringLiteral("http://[%1]:%2/hello.txt")
                                            .arg(NetnsLab::kLinkRemote6)
                                            .arg(NetnsLab::kWebPort)});
        QVERIFY2(api.code == 0, api.err.constData());

        // Connected: traffic goes through the line; nothing beside it.
        auto zrt = startZrt(hb->allowedUser());
        QVERIFY2(zrt->state() == QProcess::Running, zrt->readAllStandardError().constData());
        QVERIFY(state().contains("'tunnel': <'up'>"));
        QVERIFY(state().contains(QByteArray("'owner_uid': <uint32 ") +
                                 QByteArray::number(HelperBus::uidOf(hb->allowedUser())) + ">"));
        const auto page = lab->inClient({"curl", "-sS", "--noproxy", "*", "-m", "8",
                                         QStringLiteral("http://%1:%2/hello.txt")
                                             .arg(NetnsLab::kTarget)
                                             .arg(NetnsLab::kWebPort)});
        QVERIFY2(page.code == 0, page.err.constData());
        QCOMPARE(page.out, lab->helloText());
        QCOMPARE(leaks(), QStringList());

        // The engine killed: the tunnel goes, zrt says so, the switch holds.
        const qint64 engine = enginePid();
        QVERIFY(engine > 0);
        QCOMPARE(kill(pid_t(engine), SIGKILL), 0);
        QVERIFY(zrt->waitForFinished(15000));
        QCOMPARE(zrt->exitCode(), 6);
        QTRY_VERIFY_WITH_TIMEOUT(tunnelGone(), 10000);
        QCOMPARE(leaks(), QStringList());

        // The client killed: its tunnel goes with it, the switch holds.
        zrt = startZrt(hb->allowedUser());
        QVERIFY2(zrt->state() == QProcess::Running, zrt->readAllStandardError().constData());
        QCOMPARE(kill(pid_t(zrt->processId()), SIGKILL), 0);
        QVERIFY(zrt->waitForFinished(5000));
        QTRY_VERIFY_WITH_TIMEOUT(state().contains("'tunnel': <'down'>"), 10000);
        QTRY_VERIFY_WITH_TIMEOUT(tunnelGone(), 10000);
        QCOMPARE(leaks(), QStringList());

        // Disconnecting: zrt asked to end brings the tunnel down; the switch still holds.
        zrt = startZrt(hb->allowedUser());
        QVERIFY2(zrt->state() == QProcess::Running, zrt->readAllStandardError().constData());
        zrt->terminate();
        QVERIFY(zrt->waitForFinished(15000));
        QCOMPARE(zrt->exitCode(), 0);
        QVERIFY(tunnelGone());
        QCOMPARE(leaks(), QStringList());

        // The user's Disconnect turns it off: everything flows again, and the table is gone.
        QVERIFY(setKillSwitch(false));
        QCOMPARE(leaks(), QStringList({"tcp", "udp", "dns"}));
        QVERIFY(hb->tableGone());
    }

    void withoutKillSwitchTrafficFlowsAfterTheEngineDies() {
        QVERIFY(setKillSwitch(false));
        auto zrt = startZrt(hb->allowedUser());
        QVERIFY2(zrt->state() == QProcess::Running, zrt->readAllStandardError().constData());
        // Name lookups stay inside the tunnel even without the switch.
        QCOMPARE(leaks(), QStringList({"tcp", "udp"}));
        QCOMPARE(kill(pid_t(enginePid()), SIGKILL), 0);
        QVERIFY(zrt->waitForFinished(15000));
        QTRY_VERIFY_WITH_TIMEOUT(tunnelGone(), 10000);
        QCOMPARE(leaks(), QStringList({"tcp", "udp", "dns"}));
    }

    // A helper that ends (or is restarted) keeps an armed switch: the table stays, and the next
    // helper knows it from what it left in its state folder.
    void restartedHelperKeepsTheKillSwitch() {
        QVERIFY(setKillSwitch(true));
        hb->stopHelper();
        QCOMPARE(leaks(), QStringList());
        QVERIFY(hb->startHelper());
        QVERIFY(state().contains("'kill_switch': <'armed'>"));
        QCOMPARE(leaks(), QStringList());
        QVERIFY(setKillSwitch(false));
        QCOMPARE(leaks(), QStringList({"tcp", "udp", "dns"}));
    }

    // The helper answers every caller from one loop: arming against a name server that takes
    // every query and never answers (the resolver itself gives up after 10 s) is over well within
    // a 6 s call, and keeps the API addresses known before.
    void aSilentNameServerDoesNotHoldArming() {
        // Armed once, the helper knows the API address; then off, so that the lookups get out
        // to the name server (armed, they would be refused at once).
        QVERIFY(setKillSwitch(true));
        QVERIFY(setKillSwitch(false));
        const QString silent = QStringLiteral("10.90.0.3");
        QCOMPARE(QProcess::execute(
                     "ip", {"-n", lab->remote(), "addr", "add", silent + "/32", "dev", "lo"}),
                 0);
        QProcess server;
        server.start("ip",
                     {"netns", "exec", lab->remote(), "python3", "-c",
                      "import socket, sys, time\n"
                      "s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)\n"
                      "s.bind((sys.argv[1], 53)); print('ready', flush=True); time.sleep(600)",
                      silent});
        QVERIFY(server.waitForReadyRead(10000));
        QFile resolv("/etc/netns/" + lab->client() + "/resolv.conf");
        QVERIFY(resolv.open(QIODevice::ReadOnly));
        const QByteArray before = resolv.readAll();
        resolv.close();
        const auto rewrite = [&](const QByteArray& text) {
            // In place: the helper's namespace sees this very file.
            return resolv.open(QIODevice::WriteOnly) && resolv.write(text) == text.size() &&
                   (resolv.close(), true);
        };
        QVERIFY(rewrite("nameserver " + silent.toUtf8() + "\n"));
        QVERIFY(hb->writeDeployment(
            R"({"api_hosts":["a.vantiro.test","b.vantiro.test","c.vantiro.test"]})"));
        const auto armed = hb->call({"com.vantiro.Helper1.SetKillSwitch", "true", "false"}, {}, 6);
        QVERIFY(rewrite(before));
        QVERIFY(hb->writeDeployment(HelperBus::defaultDeployment()));
        server.kill();
        server.waitForFinished(3000);
        QVERIFY2(armed.code == 0, armed.err.constData());
        const auto api = lab->inClient({"curl", "-sS", "-g", "--noproxy", "*", "-m", "5",
                                        QStringLiteral("http://[%1]:%2/hello.txt")
                                            .arg(NetnsLab::kLinkRemote6)
                                            .arg(NetnsLab::kWebPort)});
        QVERIFY2(api.code == 0, api.err.constData());
        QCOMPARE(leaks(), QStringList());
        QVERIFY(setKillSwitch(false));
    }

    void anotherUserIsRefusedAndNothingAppears() {
        auto zrt = startZrt(hb->otherUser());
        // startZrt returns once it ended.
        QCOMPARE(zrt->state(), QProcess::NotRunning);
        QCOMPARE(zrt->exitCode(), 3);
        QVERIFY(zrt->readAllStandardError().contains("not allowed"));
        QVERIFY(tunnelGone());
        QVERIFY(hb->tableGone());
        // A second caller while the first one's tunnel is up is busy, not refused.
        auto first = startZrt(hb->allowedUser());
        QVERIFY2(first->state() == QProcess::Running, first->readAllStandardError().constData());
        auto second = startZrt(hb->allowedUser());
        QCOMPARE(second->state(), QProcess::NotRunning);
        QCOMPARE(second->exitCode(), 4);
        first->terminate();
        QVERIFY(first->waitForFinished(15000));
        QVERIFY(tunnelGone());
    }
};

QTEST_GUILESS_MAIN(TunHelperTest)
#include "test_tun_helper.moc"
