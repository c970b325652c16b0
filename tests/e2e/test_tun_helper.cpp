// The real helper (its test build, where a list of allowed uids stands in for polkit) on a
// private system bus inside a network namespace of the test's own, driven by the real zrt as a
// local user. Each state of a connection tries to leak TCP, UDP and DNS beside the tunnel: a
// socket bound to the namespace's physical link, which no route can pull into the tunnel, so
// only the kill switch can stop it.
#include <pwd.h>
#include <signal.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>
#include <memory>

#include "core_config_builder.h"
#include "support/netns_lab.h"

namespace {

constexpr const char* kEngineUser = "vtst-engine";
constexpr const char* kAllowedUser = "vtst-allowed";
constexpr const char* kOtherUser = "vtst-other";
constexpr int kUdpPort = 9999;

// Answers every datagram on the remote's link address, on a plain port and on the DNS port.
constexpr const char* kEcho =
    "import socket, sys, threading\n"
    "def serve(port):\n"
    "    s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)\n"
    "    s.bind((sys.argv[1], port))\n"
    "    while True:\n"
    "        q, peer = s.recvfrom(4096); s.sendto(q, peer)\n"
    "for p in (53, int(sys.argv[2])): threading.Thread(target=serve, args=(p,), "
    "daemon=True).start()\n"
    "print(\"ready\", flush=True)\n"
    "threading.Event().wait()\n"
    "";

// One UDP exchange from a socket bound to `dev`; exit 0 when the answer came back.
constexpr const char* kUdpProbe =
    "import socket, sys\n"
    "s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)\n"
    "s.setsockopt(socket.SOL_SOCKET, socket.SO_BINDTODEVICE, sys.argv[1].encode())\n"
    "s.settimeout(2)\n"
    "try:\n"
    "    s.sendto(b\"probe\", (sys.argv[2], int(sys.argv[3]))); s.recvfrom(64)\n"
    "except OSError: sys.exit(1)\n"
    "";

bool userExists(const char* name) {
    return getpwnam(name) != nullptr;
}

uid_t uidOf(const char* name) {
    const passwd* pw = getpwnam(name);
    return pw ? pw->pw_uid : uid_t(-1);
}

}  // namespace

class TunHelperTest : public QObject {
    Q_OBJECT
    std::unique_ptr<NetnsLab> lab;
    QTemporaryDir dir;
    QStringList madeUsers;
    QProcess bus, echo;
    std::unique_ptr<QProcess> helper;
    QString busAddress;

    static int runTool(const QStringList& argv) {
        QProcess p;
        p.start(argv.first(), argv.mid(1));
        p.waitForFinished(30000);
        return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    }
    QStringList withBus(const QStringList& argv) const {
        return QStringList{"env", "DBUS_SYSTEM_BUS_ADDRESS=" + busAddress} + argv;
    }
    NetnsLab::Result call(const QStringList& methodAndArgs) const {
        return lab->inClient(
            withBus(QStringList{"gdbus", "call", "--system", "-d", "com.vantiro.Helper", "-o",
                                "/com/vantiro/Helper", "-m"} +
                    methodAndArgs));
    }
    QByteArray state() const { return call({"com.vantiro.Helper1.State"}).out; }
    bool setKillSwitch(bool armed) const {
        return call({"com.vantiro.Helper1.SetKillSwitch", armed ? "true" : "false", "false"})
                   .code == 0;
    }

    // What gets out beside the tunnel: "tcp", "udp", "dns" for each exchange that succeeded.
    QStringList leaks() const {
        QStringList out;
        const QString url = QStringLiteral("http://%1:%2/hello.txt")
                                .arg(NetnsLab::kLinkRemote)
                                .arg(NetnsLab::kWebPort);
        if (lab->inClient({"curl", "-sS", "--noproxy", "*", "-m", "3", "--interface",
                           lab->clientLink(), url})
                .code == 0)
            out << "tcp";
        const QString probe = dir.filePath("udp_probe.py");
        if (lab->inClient({"python3", probe, lab->clientLink(), NetnsLab::kLinkRemote,
                           QString::number(kUdpPort)})
                .code == 0)
            out << "udp";
        if (lab->inClient({"python3", probe, lab->clientLink(), NetnsLab::kLinkRemote, "53"})
                .code == 0)
            out << "dns";
        return out;
    }

    // zrt as the client runs it, as `user`; returns once it said the tunnel is ready (or ended).
    std::unique_ptr<QProcess> startZrt(const char* user) {
        const passwd* pw = getpwnam(user);
        // Under the sanitizers zrt, run as another user, may not reach the tree's leak
        // suppressions, so its own leak check is off; its exit status is what is tested.
        auto p = lab->clientProcess(
            withBus({"env", "-u", "LSAN_OPTIONS", "ASAN_OPTIONS=detect_leaks=0", "setpriv",
                     "--reuid=" + QString::number(pw->pw_uid),
                     "--regid=" + QString::number(pw->pw_gid), "--clear-groups",
                     lab->coreDir() + "/zrt", "-D", lab->coreDir(), "run", "-c", "stdin"}));
        p->start();
        if (!p->waitForStarted(5000)) return p;
        CoreConfigBuilder::Request r;
        r.mode = QStringLiteral("global");
        r.interfaces = QStringLiteral("tun");
        r.exit = lab->lineExit();
        p->write(CoreConfigBuilder::build(r) + '\n');
        p->closeWriteChannel();
        QByteArray out;
        (void)QTest::qWaitFor(
            [&] {
                out += p->readAllStandardOutput();
                return out.contains("zrt: tunnel ready") || p->state() == QProcess::NotRunning;
            },
            20000);
        return p;
    }

    // The engine's process id, found among the engine user's processes.
    qint64 enginePid() const {
        const uid_t uid = uidOf(kEngineUser);
        for (const QString& entry : QDir("/proc").entryList(QDir::Dirs)) {
            bool number = false;
            const qint64 pid = entry.toLongLong(&number);
            QFile comm("/proc/" + entry + "/comm");
            if (!number || !comm.open(QIODevice::ReadOnly)) continue;
            if (comm.readAll().trimmed() == "vantiro-tun" &&
                QFileInfo("/proc/" + entry).ownerId() == uid)
                return pid;
        }
        return -1;
    }
    bool tunnelGone() const {
        return lab->tunnelState().isEmpty() &&
               !lab->inClient({"ip", "rule", "show"}).out.contains("uidrange");
    }

    // The engine runs from the lab's copy of the core files, which the engine user can reach
    // wherever the build tree lives.
    void startHelper() {
        const QString bin = QCoreApplication::applicationDirPath();
        helper = lab->clientProcess(
            {"env", "DBUS_SYSTEM_BUS_ADDRESS=" + busAddress,
             "VANTIRO_HELPER_TEST_ALLOW=0," + QString::number(uidOf(kAllowedUser)),
             bin + "/vantiro-helper-test", "--engine", lab->coreDir() + "/vantiro-tun", "--assets",
             lab->coreDir(), "--engine-user", kEngineUser, "--deployment",
             dir.filePath("deployment.json"), "--state-dir", dir.filePath("state")});
        helper->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        helper->start();
        QVERIFY(helper->waitForStarted());
        QTRY_VERIFY_WITH_TIMEOUT(state().contains("'tunnel': <'down'>"), 10000);
    }

  private slots:
    void initTestCase() {
        lab = std::make_unique<NetnsLab>(QStringLiteral("hlp"));
        if (!lab->setUp()) {
            const QByteArray why = "network namespaces cannot be made here: " + lab->why().toUtf8();
            QSKIP(why.constData());
        }
        if (QStandardPaths::findExecutable("nft", {"/usr/sbin", "/sbin"}).isEmpty() ||
            QStandardPaths::findExecutable("dbus-daemon").isEmpty())
            QSKIP("nft and dbus-daemon are needed");
        for (const char* user : {kEngineUser, kAllowedUser, kOtherUser}) {
            if (userExists(user)) continue;
            QCOMPARE(runTool({"useradd", "--system", "--no-create-home", "--shell",
                              "/usr/sbin/nologin", user}),
                     0);
            madeUsers << user;
        }
        QFile::setPermissions(dir.path(),
                              QFile::permissions(dir.path()) | QFile::ReadOther | QFile::ExeOther);
        auto write = [&](const QString& name, const QByteArray& data) {
            QFile f(dir.filePath(name));
            return f.open(QIODevice::WriteOnly) && f.write(data) == data.size();
        };
        const QString socket = dir.filePath("bus");
        busAddress = "unix:path=" + socket;
        // The system bus's own defaults (nothing owned, no method call) plus the helper's policy.
        const QString policy =
            QStringLiteral(VANTIRO_HELPER_DATA_SOURCE) + "/com.vantiro.Helper.conf";
        QVERIFY(write(
            "bus.conf",
            QStringLiteral("<!DOCTYPE busconfig PUBLIC\n"
                           " \"-//freedesktop//DTD D-BUS Bus Configuration 1.0//EN\"\n"
                           " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                           "<busconfig><listen>unix:path=%1</listen><auth>EXTERNAL</auth>\n"
                           "<policy context=\"default\"><allow user=\"*\"/><deny own=\"*\"/><deny "
                           "send_type=\"method_call\"/>\n"
                           "<allow send_destination=\"org.freedesktop.DBus\" "
                           "send_interface=\"org.freedesktop.DBus\"/>\n"
                           "<allow send_type=\"signal\"/><allow send_requested_reply=\"true\" "
                           "send_type=\"method_return\"/>\n"
                           "<allow send_requested_reply=\"true\" send_type=\"error\"/><allow "
                           "receive_type=\"method_call\"/>\n"
                           "<allow receive_type=\"method_return\"/><allow "
                           "receive_type=\"error\"/><allow receive_type=\"signal\"/>\n"
                           "</policy><include>%2</include></busconfig>")
                .arg(socket, policy)
                .toUtf8()));
        // The deployment's API host is the remote's IPv6 end: reachable while blocked.
        QVERIFY(write("deployment.json",
                      QByteArray("{\"api_hosts\":[\"") + NetnsLab::kLinkRemote6 + "\"]}"));
        QVERIFY(write("udp_probe.py", kUdpProbe));
        QVERIFY(write("echo.py", kEcho));

        echo.start("ip", {"netns", "exec", lab->remote(), "python3", dir.filePath("echo.py"),
                          NetnsLab::kLinkRemote, QString::number(kUdpPort)});
        QVERIFY(echo.waitForReadyRead(10000));
        bus.start("dbus-daemon", {"--nofork", "--config-file=" + dir.filePath("bus.conf")});
        QVERIFY(bus.waitForStarted());
        QTRY_VERIFY(QFile::exists(socket));
        QFile::setPermissions(socket, QFile::Permissions(0x7777));

        startHelper();
        // Without the helper's table the probes get out: they can see a leak.
        QCOMPARE(leaks(), QStringList({"tcp", "udp", "dns"}));
    }

    void cleanupTestCase() {
        if (helper) {
            helper->terminate();
            helper->waitForFinished(10000);
        }
        if (lab) lab->inClient({"nft", "delete", "table", "inet", "vantiro"});
        for (QProcess* p : {&bus, &echo}) {
            if (p->state() == QProcess::NotRunning) continue;
            p->terminate();
            p->waitForFinished(5000);
        }
        lab.reset();
        for (const QString& user : madeUsers) runTool({"userdel", user});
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
        auto zrt = startZrt(kAllowedUser);
        QVERIFY2(zrt->state() == QProcess::Running, zrt->readAllStandardError().constData());
        QVERIFY(state().contains("'tunnel': <'up'>"));
        QVERIFY(state().contains(QByteArray("'owner_uid': <uint32 ") +
                                 QByteArray::number(uidOf(kAllowedUser)) + ">"));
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
        zrt = startZrt(kAllowedUser);
        QVERIFY2(zrt->state() == QProcess::Running, zrt->readAllStandardError().constData());
        QCOMPARE(kill(pid_t(zrt->processId()), SIGKILL), 0);
        QVERIFY(zrt->waitForFinished(5000));
        QTRY_VERIFY_WITH_TIMEOUT(state().contains("'tunnel': <'down'>"), 10000);
        QTRY_VERIFY_WITH_TIMEOUT(tunnelGone(), 10000);
        QCOMPARE(leaks(), QStringList());

        // Disconnecting: zrt asked to end brings the tunnel down; the switch still holds.
        zrt = startZrt(kAllowedUser);
        QVERIFY2(zrt->state() == QProcess::Running, zrt->readAllStandardError().constData());
        zrt->terminate();
        QVERIFY(zrt->waitForFinished(15000));
        QCOMPARE(zrt->exitCode(), 0);
        QVERIFY(tunnelGone());
        QCOMPARE(leaks(), QStringList());

        // The user's Disconnect turns it off: everything flows again, and the table is gone.
        QVERIFY(setKillSwitch(false));
        QCOMPARE(leaks(), QStringList({"tcp", "udp", "dns"}));
        QVERIFY(!lab->inClient({"nft", "list", "tables"}).out.contains("vantiro"));
    }

    void withoutKillSwitchTrafficFlowsAfterTheEngineDies() {
        QVERIFY(setKillSwitch(false));
        auto zrt = startZrt(kAllowedUser);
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
        helper->terminate();
        QVERIFY(helper->waitForFinished(10000));
        QCOMPARE(leaks(), QStringList());
        startHelper();
        QVERIFY(state().contains("'kill_switch': <'armed'>"));
        QCOMPARE(leaks(), QStringList());
        QVERIFY(setKillSwitch(false));
        QCOMPARE(leaks(), QStringList({"tcp", "udp", "dns"}));
    }

    void anotherUserIsRefusedAndNothingAppears() {
        auto zrt = startZrt(kOtherUser);
        // startZrt returns once it ended.
        QCOMPARE(zrt->state(), QProcess::NotRunning);
        QCOMPARE(zrt->exitCode(), 3);
        QVERIFY(zrt->readAllStandardError().contains("not allowed"));
        QVERIFY(tunnelGone());
        QVERIFY(!lab->inClient({"nft", "list", "tables"}).out.contains("vantiro"));
        // A second caller while the first one's tunnel is up is busy, not refused.
        auto first = startZrt(kAllowedUser);
        QVERIFY2(first->state() == QProcess::Running, first->readAllStandardError().constData());
        auto second = startZrt(kAllowedUser);
        QCOMPARE(second->state(), QProcess::NotRunning);
        QCOMPARE(second->exitCode(), 4);
        first->terminate();
        QVERIFY(first->waitForFinished(15000));
        QVERIFY(tunnelGone());
    }
};

QTEST_GUILESS_MAIN(TunHelperTest)
#include "test_tun_helper.moc"
