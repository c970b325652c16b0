// The client's own connection controller against the installed helper (its real build, polkitd
// deciding) on a private system bus, in a namespace of the test's own. The client is a small
// program (tun_client_driver) run as a local user in netdev, so that the test can kill it as a
// user's client can be killed. In each state the kill switch holds, TCP, UDP and DNS to an
// address beside the tunnel must not get out (HelperBus::leaks); after the user's Disconnect
// they flow again.
#include <signal.h>

#include <QCoreApplication>
#include <QDir>
#include <QtTest>
#include <memory>

#include "support/helper_bus.h"
#include "support/netns_lab.h"

class TunClientTest : public QObject {
    Q_OBJECT
    std::unique_ptr<NetnsLab> lab;
    std::unique_ptr<HelperBus> hb;
    QTemporaryDir home;
    QString driver;  // a copy the local user can reach, whatever the build tree's permissions
    std::unique_ptr<QProcess> client;
    QList<QByteArray> said;  // the client's reports since its start
    int heard = 0;           // how many of them a wait has passed

    void startClient() {
        const auto link = lab->lineExit();
        client = lab->clientProcess(
            hb->asUser(hb->allowedUser(),
                       {"env", "HOME=" + home.path(), "QT_LOGGING_RULES=vantiro.debug=true", driver,
                        lab->coreDir(), link.address, QString::number(link.port), link.id}));
        client->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        client->start();
        said.clear();
        heard = 0;
    }
    void send(const QByteArray& command) { client->write(command + '\n'); }
    // Waits for a report that starts with `line` among those not yet passed (or, `anyOrder`,
    // among all since the start), and passes it.
    bool waitFor(const QByteArray& line, int ms = 20000, bool anyOrder = false) {
        return QTest::qWaitFor(
            [&] {
                while (client->canReadLine()) said << client->readLine().trimmed();
                for (int i = anyOrder ? 0 : heard; i < said.size(); ++i) {
                    if (said[i].startsWith(line)) {
                        heard = std::max(heard, i + 1);
                        return true;
                    }
                }
                return false;
            },
            ms);
    }
    // What the client said, for a failure's message.
    QByteArray reports() const { return said.join(" | "); }
    QByteArray lastStatus() {
        while (client->canReadLine()) said << client->readLine().trimmed();
        for (auto it = said.crbegin(); it != said.crend(); ++it) {
            if (it->startsWith("status ")) return *it;
        }
        return {};
    }
    bool armed() const { return hb->state().contains("'kill_switch': <'armed'>"); }
    QByteArray throughTunnel() const { return lab->throughTunnel(); }
    qint64 zrtPid() const { return HelperBus::processOf(QStringLiteral("zrt"), hb->allowedUser()); }

  private slots:
    void initTestCase() {
        lab = std::make_unique<NetnsLab>(QStringLiteral("cli"));
        if (!lab->setUp()) {
            const QByteArray why = "network namespaces cannot be made here: " + lab->why().toUtf8();
            QSKIP(why.constData());
        }
        hb = std::make_unique<HelperBus>(*lab, QStringLiteral("cli"), HelperBus::Authority::Polkit);
        if (!hb->setUp()) QSKIP(qPrintable(hb->why()));
        QVERIFY(hb->startHelper());
        QFile::setPermissions(home.path(), QFile::Permissions(0x7777));
        driver = lab->coreDir() + "/tun_client_driver";
        QVERIFY(QFile::copy(QCoreApplication::applicationDirPath() + "/tun_client_driver", driver));
        QCOMPARE(hb->leaks(), QStringList({"tcp", "udp", "dns"}));
    }
    void cleanupTestCase() {
        if (client && client->state() != QProcess::NotRunning) {
            client->kill();
            client->waitForFinished(5000);
        }
        hb.reset();
        lab.reset();
    }

    void theKillSwitchHoldsInEveryStateUntilTheUserDisconnects() {
        startClient();
        QVERIFY2(waitFor("lines "), reports().constData());

        // Connecting: the line's answer is slow; the switch is armed before it is asked for.
        send("slow 3000");
        send("connect 0");
        QVERIFY2(waitFor("status Connecting"), reports().constData());
        QTRY_VERIFY_WITH_TIMEOUT(armed(), 5000);
        QCOMPARE(hb->leaks(), QStringList());
        QCOMPARE(lastStatus(), QByteArray("status Connecting"));

        // Connected: traffic takes the tunnel, nothing goes beside it.
        QVERIFY2(waitFor("status Connected"), reports().constData());
        QCOMPARE(throughTunnel(), lab->helloText());
        QCOMPARE(hb->leaks(), QStringList());

        // The engine killed: the controller connects again (slowly), nothing leaks meanwhile.
        QCOMPARE(kill(pid_t(hb->enginePid()), SIGKILL), 0);
        QVERIFY2(waitFor("status Connecting"), reports().constData());
        QCOMPARE(hb->leaks(), QStringList());
        QVERIFY2(waitFor("status Connected"), reports().constData());
        QCOMPARE(throughTunnel(), lab->helloText());
        QCOMPARE(hb->leaks(), QStringList());

        // The client killed: its zrt and tunnel go with it; the switch holds, and the next run
        // shows that it blocks.
        QCOMPARE(kill(pid_t(client->processId()), SIGKILL), 0);
        QVERIFY(client->waitForFinished(5000));
        QTRY_VERIFY_WITH_TIMEOUT(hb->tunnelGone() && zrtPid() < 0, 15000);
        QCOMPARE(hb->leaks(), QStringList());
        QVERIFY(armed());
        startClient();
        QVERIFY2(waitFor("blocked 1", 10000, true), reports().constData());
        QVERIFY2(waitFor("lines ", 10000, true), reports().constData());

        // Another line while connected: a restart onto it, the switch holding throughout.
        send("slow 2000");
        send("connect 0");
        QVERIFY2(waitFor("status Connected"), reports().constData());
        send("connect 1");
        QVERIFY2(waitFor("status Disconnecting"), reports().constData());
        QVERIFY2(waitFor("status Connecting"), reports().constData());
        QCOMPARE(hb->leaks(), QStringList());
        QVERIFY2(waitFor("status Connected"), reports().constData());
        QCOMPARE(throughTunnel(), lab->helloText());
        QCOMPARE(hb->leaks(), QStringList());

        // Disconnecting, held open by a tunnel core that cannot end yet: still nothing.
        const qint64 zrt = zrtPid();
        QVERIFY(zrt > 0);
        QCOMPARE(kill(pid_t(zrt), SIGSTOP), 0);
        send("disconnect");
        QVERIFY2(waitFor("status Disconnecting"), reports().constData());
        QCOMPARE(hb->leaks(), QStringList());
        QCOMPARE(lastStatus(), QByteArray("status Disconnecting"));
        kill(pid_t(zrt), SIGCONT);
        QVERIFY2(waitFor("status Disconnected"), reports().constData());

        // After the user's Disconnect: the switch is off, everything flows again.
        QTRY_VERIFY_WITH_TIMEOUT(!armed(), 10000);
        QCOMPARE(hb->leaks(), QStringList({"tcp", "udp", "dns"}));
        QVERIFY(hb->tableGone());
        QVERIFY(hb->tunnelGone());
    }

    // With the switch off the same death lets traffic out: the probes can see a leak.
    void withoutTheKillSwitchTrafficLeavesOnceTheEngineDies() {
        send("kill-switch 0");
        send("slow 3000");
        send("connect 0");
        QVERIFY2(waitFor("status Connected"), reports().constData());
        QVERIFY(!armed());
        QCOMPARE(kill(pid_t(hb->enginePid()), SIGKILL), 0);
        QVERIFY2(waitFor("status Connecting"), reports().constData());
        const QStringList out = hb->leaks();
        QVERIFY2(out.contains("tcp") && out.contains("udp"), qPrintable(out.join(' ')));
        QVERIFY2(waitFor("status Connected"), reports().constData());
        send("disconnect");
        QVERIFY2(waitFor("status Disconnected"), reports().constData());
        QTRY_VERIFY_WITH_TIMEOUT(hb->tunnelGone(), 10000);
        client->closeWriteChannel();
        QVERIFY(client->waitForFinished(10000));
    }
};

QTEST_GUILESS_MAIN(TunClientTest)
#include "test_tun_client.moc"
