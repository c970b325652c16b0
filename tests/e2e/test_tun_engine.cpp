#include <signal.h>

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>
#include <algorithm>
#include <memory>

#include "connection/core_files.h"
#include "connection/traffic_stats.h"
#include "core_config_builder.h"
#include "support/netns_lab.h"

namespace {

QByteArray tunConfig(const NetnsLab& lab, const QString& mode, bool ads) {
    CoreConfigBuilder::Request r;
    r.mode = mode;
    r.blockAds = ads;
    r.interfaces = QStringLiteral("tun");
    r.exit = lab.lineExit();
    return CoreConfigBuilder::build(r);
}

}  // namespace

// The real tunnel core, started through the zrt launcher inside a namespace of the test's own,
// carrying traffic to an address that only the line's server can reach.
class TunEngineTest : public QObject {
    Q_OBJECT
    std::unique_ptr<NetnsLab> lab;

    QString targetUrl(const char* host = NetnsLab::kTarget) const {
        return QStringLiteral("http://%1:%2/hello.txt")
            .arg(QLatin1String(host))
            .arg(NetnsLab::kWebPort);
    }
    QString ipv6Url() const {
        return QStringLiteral("http://[%1]:%2/hello.txt")
            .arg(QLatin1String(NetnsLab::kLinkRemote6))
            .arg(NetnsLab::kWebPort);
    }
    NetnsLab::Result curl(const QString& url) const {
        return lab->inClient({"curl", "-sS", "--noproxy", "*", "-m", "8", url});
    }

    // zrt as the client runs it; returns once the engine says it is up (or has ended).
    std::unique_ptr<QProcess> startCore(const QByteArray& config, const QStringList& prefix = {},
                                        const QString& dir = {}) {
        return lab->startTunnelCore(
            config, [&](const QStringList& zrt) { return prefix + zrt; }, dir);
    }

    static void terminate(QProcess& p) {
        p.terminate();
        QVERIFY2(p.waitForFinished(10000), "the core did not end on SIGTERM");
        QCOMPARE(p.exitStatus(), QProcess::NormalExit);
        QCOMPARE(p.exitCode(), 0);
    }

  private slots:
    void initTestCase() {
        lab = std::make_unique<NetnsLab>(QStringLiteral("eng"));
        if (!lab->setUp()) {
            const QByteArray why = "network namespaces cannot be made here: " + lab->why().toUtf8();
            qWarning("%s", why.constData());
            QSKIP(why.constData());
        }
        // Without the line the target is unreachable: what follows proves the tunnel carries it.
        QVERIFY(curl(targetUrl()).code != 0);
        QVERIFY2(curl(ipv6Url()).code == 0, "the remote's IPv6 end answers directly");
    }
    void cleanupTestCase() { lab.reset(); }

    void carriesTrafficAndNamesThenLeavesNothing_data() {
        QTest::addColumn<QString>("mode");
        QTest::addColumn<bool>("ads");
        QTest::addColumn<QString>("host");
        // Global: everything through the line's server. Auto: private addresses leave directly
        // (marked, beside the device), so the remote's own end of the link is the target.
        QTest::newRow("global") << "global" << false << NetnsLab::kTarget;
        QTest::newRow("global, ads blocked") << "global" << true << NetnsLab::kName;
        QTest::newRow("auto, private address direct") << "auto" << false << NetnsLab::kLinkRemote;
    }
    void carriesTrafficAndNamesThenLeavesNothing() {
        QFETCH(QString, mode);
        QFETCH(bool, ads);
        QFETCH(QString, host);
        auto core = startCore(tunConfig(*lab, mode, ads));
        QVERIFY2(core->state() == QProcess::Running, core->readAllStandardError().constData());

        const auto page = curl(targetUrl(host.toUtf8().constData()));
        QVERIFY2(page.code == 0, page.err.constData());
        QCOMPARE(page.out, lab->helloText());
        if (mode == QLatin1String("global")) {
            // The system resolver's server sits behind the line too: UDP through the tunnel.
            const auto names = lab->inClient({"getent", "ahostsv4", NetnsLab::kName});
            QVERIFY2(names.code == 0, names.err.constData());
            QVERIFY(names.out.startsWith(QByteArray(NetnsLab::kTarget) + ' '));
        }
        // IPv6 never goes beside the line: it enters the device, which refuses it at once.
        const auto v6 = curl(ipv6Url());
        QVERIFY2(v6.code == 7, v6.err.constData());  // curl: could not connect

        terminate(*core);
        QCOMPARE(lab->tunnelState(), QStringList());
        QVERIFY(curl(targetUrl()).code != 0);
    }

    void killedEngineIsCleanedUpAtNextStart() {
        auto first = startCore(tunConfig(*lab, "global", false));
        QVERIFY(first->state() == QProcess::Running);
        ::kill(pid_t(first->processId()), SIGKILL);
        QVERIFY(first->waitForFinished(5000));
        // The device goes with the process; its rules stay until the next start.
        QVERIFY(lab->tunnelState().contains(QStringLiteral("rule")));
        QVERIFY(!lab->tunnelState().contains(QStringLiteral("device")));

        // The proxy engine ended with it (parent-death signal), or its port would stop this.
        std::unique_ptr<QProcess> second;
        QVERIFY(QTest::qWaitFor(
            [&] {
                second = startCore(tunConfig(*lab, "global", false));
                return second->state() == QProcess::Running;
            },
            10000));
        const auto page = curl(targetUrl());
        QCOMPARE(page.out, lab->helloText());
        terminate(*second);
        QCOMPARE(lab->tunnelState(), QStringList());
    }

    // The engine's own byte counts, which the client's live status reads from its directory.
    void countsWhatItCarries() {
        constexpr qint64 size = 16 << 20;
        QFile file(lab->webDir() + QStringLiteral("/counted.bin"));
        QVERIFY(file.open(QIODevice::WriteOnly) && file.resize(size));
        file.close();
        const QString counters = lab->coreDir() + QStringLiteral("/tun-counters");
        auto read = [&] {
            QFile f(counters);
            return f.open(QIODevice::ReadOnly) ? TrafficStats::parseCountersFile(f.readAll())
                                               : std::nullopt;
        };
        auto core = startCore(tunConfig(*lab, "global", false));
        QVERIFY(core->state() == QProcess::Running);
        const auto atStart = read();
        QVERIFY2(atStart && atStart->down < 4096, "zeros, written before the ready line");

        const auto got =
            lab->inClient({"curl", "-sS", "--noproxy", "*", "-m", "60", "-o", "/dev/null", "-w",
                           "%{size_download}", targetUrl().replace("hello.txt", "counted.bin")},
                          70000);
        QVERIFY2(got.code == 0, got.err.constData());
        QCOMPARE(got.out.toLongLong(), size);
        // Rewritten within a second; the request and the answer's headers come on top.
        QVERIFY(QTest::qWaitFor([&] { return read() && read()->down >= size; }, 5000));
        const auto counted = read();
        QVERIFY2(counted->down <= size + size / 10, qPrintable(QString::number(counted->down)));
        QVERIFY2(counted->up > 0 && counted->up < 64 * 1024,
                 qPrintable(QString::number(counted->up)));

        terminate(*core);
        QVERIFY2(!QFile::exists(counters), "removed when the engine ends");
    }

    void badInputEndsWithOneLineAndNothingLeft_data() {
        QTest::addColumn<QString>("what");
        QTest::addColumn<int>("code");
        QTest::addColumn<QByteArray>("message");
        QTest::newRow("not JSON") << "garbage" << 2 << QByteArray("invalid configuration");
        QTest::newRow("SOCKS without UDP") << "no-udp" << 2 << QByteArray("\"udp\": true");
        // A user's zrt needs the system's helper (tests/e2e/test_tun_helper.cpp runs it).
        QTest::newRow("user without the helper")
            << "nobody" << 7 << QByteArray("the tunnel helper (vantiro-helper) is not installed");
        QTest::newRow("device name in use") << "device" << 4 << QByteArray("vantiro0 is in use");
        QTest::newRow("routes cannot be set")
            << "routes" << 5 << QByteArray("cannot set the routes");
        QTest::newRow("proxy engine fails")
            << "proxy" << 6 << QByteArray("the proxy engine did not start");
    }
    void badInputEndsWithOneLineAndNothingLeft() {
        QFETCH(QString, what);
        QFETCH(int, code);
        QFETCH(QByteArray, message);
        QByteArray config = tunConfig(*lab, "global", false);
        QStringList prefix;
        QString dummy;
        if (what == "garbage") config = "{\"inbounds\": [";
        if (what == "no-udp") config.replace("\"udp\":true", "\"udp\":false");
        if (what == "proxy") config.replace("\"vmess\"", "\"no-such-protocol\"");
        if (what == "nobody")
            prefix = {"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"};
        if (what == "device") dummy = QLatin1String(NetnsLab::kDevice);
        if (what == "routes") {
            // A private mount namespace where every routing command fails.
            prefix = {"unshare", "-m", "sh", "-c",
                      "for f in /usr/sbin/ip /usr/bin/ip; do [ -e $f ] && mount --bind /bin/false "
                      "$f; done; exec \"$0\" \"$@\""};
        }
        if (!dummy.isEmpty()) {
            // Someone else's device of the same name.
            QCOMPARE(lab->inClient({"ip", "tuntap", "add", "dev", dummy, "mode", "tun"}).code, 0);
        }

        auto p = lab->clientProcess(prefix + QStringList{lab->coreDir() + "/zrt", "-D",
                                                         lab->coreDir(), "run", "-c", "stdin"});
        p->start();
        p->write(config + '\n');
        p->closeWriteChannel();
        QVERIFY(p->waitForFinished(20000));
        const QList<QByteArray> lines = p->readAllStandardError().trimmed().split('\n');
        const QStringList left = lab->tunnelState();
        if (!dummy.isEmpty())
            QCOMPARE(lab->inClient({"ip", "tuntap", "del", "dev", dummy, "mode", "tun"}).code, 0);

        QCOMPARE(p->exitCode(), code);
        QVERIFY2(lines.last().startsWith("zrt: ") && lines.last().contains(message),
                 lines.last().constData());
        // The proxy engine may speak for itself; the engine says one line of its own.
        QCOMPARE(std::count_if(lines.begin(), lines.end(),
                               [](const QByteArray& l) { return l.startsWith("zrt:"); }),
                 1);
        QCOMPARE(left, what == "device" ? QStringList{"device"} : QStringList());
    }
};

QTEST_GUILESS_MAIN(TunEngineTest)
#include "test_tun_engine.moc"
