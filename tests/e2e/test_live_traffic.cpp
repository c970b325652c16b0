// The live status's counters against the real proxy core (Debian's v2ray through zrp): the
// configuration with the statistics added is one v2ray takes, the totals and rates read over
// its gRPC API follow a known transfer through its HTTP inbound, and the home page shows them.
#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>
#include <memory>

#include "config/preferences.h"
#include "connection/connection_controller.h"
#include "connection/core_files.h"
#include "connection/core_process.h"
#include "connection/traffic_stats.h"
#include "core_config_builder.h"
#include "l10n/app_localization_delegate.h"
#include "pages/home/home.h"
#include "pages/home/live_status.h"
#include "platform/platform.h"

namespace {

constexpr qint64 kDownload = 24 * 1024 * 1024;
constexpr qint64 kUpload = 8 * 1024 * 1024;
// The download is paced, so that it lasts a few readings and the core's buffers stay small
// against each second's share.
constexpr qint64 kChunk = 64 * 1024;
constexpr int kChunkEveryMs = 10;

class QuietProxy final : public SystemProxy {
  public:
    bool isEnabled() override { return false; }
    bool setEnabled(bool) override { return true; }
    bool setServer(const QString&) override { return true; }
};

// The reference service's global-mode configuration on ports of this run's choosing, so that
// another run's core on 10808/10809 does not stand in the way.
QString serviceConfig(quint16 httpPort, quint16 socksPort) {
    CoreConfigBuilder::Request request;
    request.mode = QStringLiteral("global");
    QJsonObject config = QJsonDocument::fromJson(CoreConfigBuilder::build(request)).object();
    QJsonArray inbounds = config.value("inbounds").toArray();
    for (qsizetype i = 0; i < inbounds.size(); ++i) {
        QJsonObject in = inbounds[i].toObject();
        in.insert("port", in.value("protocol") == QJsonValue("http") ? httpPort : socksPort);
        inbounds.replace(i, in);
    }
    config.insert("inbounds", inbounds);
    return QString::fromUtf8(QJsonDocument(config).toJson(QJsonDocument::Compact));
}

class StagedState : public HomeState {
  public:
    using HomeState::HomeState;
    void startVPN() override {}
    void stopVPN() override {}
    void restartVPN() override {}
    using HomeState::setStatus;
};

// Serves GET with kDownload bytes, paced, and takes a POST body of any length.
class LoadServer : public QTcpServer {
  public:
    LoadServer() {
        connect(this, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* s = nextPendingConnection()) serve(s);
        });
    }

  private:
    void serve(QTcpSocket* s) {
        auto request = std::make_shared<QByteArray>();
        auto bodyLeft = std::make_shared<qint64>(-1);
        connect(s, &QTcpSocket::disconnected, s, &QObject::deleteLater);
        connect(s, &QTcpSocket::readyRead, s, [this, s, request, bodyLeft] {
            if (*bodyLeft >= 0) {
                *bodyLeft -= s->readAll().size();
            } else {
                *request += s->readAll();
                const qsizetype end = request->indexOf("\r\n\r\n");
                if (end < 0) return;
                if (request->startsWith("GET")) return sendPaced(s);
                const qsizetype at = request->indexOf("Content-Length: ");
                *bodyLeft =
                    request->mid(at + 16, request->indexOf('\r', at) - at - 16).toLongLong() -
                    (request->size() - end - 4);
            }
            if (*bodyLeft == 0) {
                s->write("HTTP/1.1 200 OK\r\nContent-Length: 2\r\nConnection: close\r\n\r\nok");
                s->disconnectFromHost();
            }
        });
    }
    void sendPaced(QTcpSocket* s) {
        s->write("HTTP/1.1 200 OK\r\nContent-Length: " + QByteArray::number(kDownload) +
                 "\r\nConnection: close\r\n\r\n");
        auto left = std::make_shared<qint64>(kDownload);
        auto* pace = new QTimer(s);
        connect(pace, &QTimer::timeout, s, [s, left, pace] {
            // Only as much as the connection takes, so the pace is what the far end sees.
            if (s->bytesToWrite() > kChunk) return;
            const qint64 n = std::min(kChunk, *left);
            s->write(QByteArray(n, 'd'));
            *left -= n;
            if (*left == 0) {
                pace->stop();
                s->disconnectFromHost();
            }
        });
        pace->start(kChunkEveryMs);
    }
};

}  // namespace

class TestLiveTraffic : public QObject {
    Q_OBJECT

    // One reading, waited for; none when the core did not answer.
    std::optional<TrafficCounters> read(const TrafficEndpoint& endpoint) {
        bool answered = false;
        std::optional<TrafficCounters> counters;
        if (!m_probe.query(endpoint, [&](auto c) { answered = true, counters = c; })) return {};
        (void)QTest::qWaitFor([&] { return answered; }, 5000);
        return counters;
    }

    bool startCore(CoreProcess& core, const QString& config) {
        QSignalSpy started(&core, &CoreProcess::started);
        if (!core.start(config) || !started.wait(20000)) return false;
        // v2ray opens its ports a moment after it runs.
        for (int i = 0; i < 200; ++i) {
            if (read(core.trafficEndpoint())) return true;
            QTest::qWait(50);
        }
        return false;
    }

  private slots:
    void initTestCase() {
        const QString assets =
            QCoreApplication::applicationDirPath() + QStringLiteral("/assets/core");
        QVERIFY2(!QStandardPaths::findExecutable(QStringLiteral("v2ray")).isEmpty(),
                 "v2ray is not installed");
        QVERIFY(m_dir.isValid());
        m_core = m_dir.filePath(QStringLiteral("core"));
        QString error;
        QVERIFY2(installCoreFiles(&error, assets, m_core), qPrintable(error));
        Preferences::openAt(m_dir.filePath(QStringLiteral("prefs.json")));
        Platform::setSystemProxy(&m_proxy);
    }
    void cleanupTestCase() { Platform::setSystemProxy(nullptr); }

    void v2rayTakesTheConfigurationWithItsStatistics_data() {
        QTest::addColumn<QString>("mode");
        QTest::addColumn<bool>("ads");
        QTest::newRow("auto") << QStringLiteral("auto") << false;
        QTest::newRow("global, ads blocked") << QStringLiteral("global") << true;
    }
    void v2rayTakesTheConfigurationWithItsStatistics() {
        QFETCH(QString, mode);
        QFETCH(bool, ads);
        CoreConfigBuilder::Request request;
        request.mode = mode;
        request.blockAds = ads;
        const auto prepared =
            TrafficStats::addStatsApi(QString::fromUtf8(CoreConfigBuilder::build(request)), 40999);
        QCOMPARE(prepared.endpoint.kind, TrafficEndpoint::V2rayApi);
        QProcess v2ray;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("V2RAY_LOCATION_ASSET"), m_core);
        v2ray.setProcessEnvironment(env);
        v2ray.start(QStringLiteral("v2ray"), {"-test", "-config", "stdin:"});
        QVERIFY(v2ray.waitForStarted());
        v2ray.write(prepared.config.toUtf8());
        v2ray.closeWriteChannel();
        QVERIFY(v2ray.waitForFinished(30000));
        QVERIFY2(v2ray.exitCode() == 0, v2ray.readAll().constData());
    }

    void countersFollowAKnownTransfer() {
        LoadServer server;
        QVERIFY(server.listen(QHostAddress::LocalHost));
        const quint16 httpPort = TrafficStats::freeLoopbackPort();
        const quint16 socksPort = TrafficStats::freeLoopbackPort();
        CoreProcess core;
        core.setCoreDirectory(m_core);
        QVERIFY(startCore(core, serviceConfig(httpPort, socksPort)));
        const TrafficEndpoint endpoint = core.trafficEndpoint();

        TrafficMeter meter;
        qint64 received = 0;
        struct Step {
            qint64 counted, seen, rate, ms;
        };
        QList<Step> steps;  // while the download runs, one per reading after the first
        qint64 seenBefore = 0, lastAt = 0;
        auto sample = [&] {
            const auto counters = read(endpoint);
            const qint64 at = TrafficClock::nowMs();
            const qint64 before = meter.totals().down;
            meter.add(at, counters);
            if (meter.rate() && received > seenBefore)
                steps.append({meter.totals().down - before, received - seenBefore,
                              meter.rate()->down, at - lastAt});
            seenBefore = received;
            lastAt = at;
        };
        sample();
        QVERIFY(meter.live());
        const TrafficCounters atStart = meter.totals();
        QVERIFY2(atStart.down < 4096, "the proxy's inbounds have counted nothing yet");

        // Download through the core's HTTP inbound, reading once a second meanwhile.
        QTcpSocket client;
        client.connectToHost(QHostAddress::LocalHost, httpPort);
        QVERIFY(client.waitForConnected(5000));
        const QByteArray url = "http://127.0.0.1:" + QByteArray::number(server.serverPort());
        client.write("GET " + url + "/ HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n");
        connect(&client, &QTcpSocket::readyRead, &client,
                [&] { received += client.readAll().size(); });
        QTimer each;
        connect(&each, &QTimer::timeout, this, sample);
        each.start(1000);
        QTRY_VERIFY_WITH_TIMEOUT(client.state() == QAbstractSocket::UnconnectedState, 120000);
        each.stop();
        QVERIFY2(received > kDownload, "the whole download came through the core");

        // Each second's rate is what the client itself received in that second (within 10 %).
        QVERIFY2(steps.size() >= 2, qPrintable(QString::number(steps.size())));
        for (const Step& s : steps) {
            const QString why = QStringLiteral("counted %1, seen %2 in %3 ms, rate %4")
                                    .arg(s.counted)
                                    .arg(s.seen)
                                    .arg(s.ms)
                                    .arg(s.rate);
            QVERIFY2(qAbs(s.counted - s.seen) <= s.seen / 10, qPrintable(why));
            const qint64 seenRate = s.seen * 1000 / s.ms;
            QVERIFY2(qAbs(s.rate - seenRate) <= seenRate / 10, qPrintable(why));
        }

        // Upload through it too, the way HTTPS goes: a CONNECT tunnel, then the bytes as they are.
        QTcpSocket poster;
        poster.connectToHost(QHostAddress::LocalHost, httpPort);
        QVERIFY(poster.waitForConnected(5000));
        const QByteArray target = "127.0.0.1:" + QByteArray::number(server.serverPort());
        poster.write("CONNECT " + target + " HTTP/1.1\r\nHost: " + target + "\r\n\r\n");
        QByteArray answer;
        connect(&poster, &QTcpSocket::readyRead, &poster, [&] { answer += poster.readAll(); });
        QTRY_VERIFY_WITH_TIMEOUT(answer.contains("\r\n\r\n"), 10000);
        QVERIFY2(answer.startsWith("HTTP/1.1 200"), answer.constData());
        answer.clear();
        poster.write("POST /up HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: " +
                     QByteArray::number(kUpload) + "\r\nConnection: close\r\n\r\n");
        poster.write(QByteArray(kUpload, 'u'));
        QTRY_VERIFY_WITH_TIMEOUT(poster.state() == QAbstractSocket::UnconnectedState, 60000);
        QVERIFY2(answer.endsWith("ok"), answer.left(300).constData());

        // The totals are the transfer's, within 10 %.
        sample();
        const TrafficCounters moved{meter.totals().down - atStart.down,
                                    meter.totals().up - atStart.up};
        QVERIFY2(qAbs(moved.down - kDownload) <= kDownload / 10,
                 qPrintable(QString::number(moved.down)));
        QVERIFY2(qAbs(moved.up - kUpload) <= kUpload / 10, qPrintable(QString::number(moved.up)));
        // At rest the rate is nothing: our own questions to the API are not the user's traffic.
        sample();
        QTest::qWait(300);
        sample();
        QCOMPARE(meter.rate(), std::optional(TrafficCounters{0, 0}));

        // A restarted core counts from zero again: a new base, no negative rate, no lower total.
        const TrafficCounters before = meter.totals();
        core.stop();
        QTRY_VERIFY_WITH_TIMEOUT(!core.isRunning(), 10000);
        QVERIFY(!read(endpoint));
        QVERIFY(startCore(core, serviceConfig(httpPort, socksPort)));
        const auto fresh = read(core.trafficEndpoint());
        QVERIFY(fresh && fresh->down < before.down);
        meter.add(TrafficClock::nowMs(), fresh);
        QVERIFY(!meter.rate());
        QCOMPARE(meter.totals(), before);
        core.stop();
        QTRY_VERIFY_WITH_TIMEOUT(!core.isRunning(), 10000);
    }

    // The whole road: the home page's live status asks the running core through the controller.
    void homePageShowsTheCoresCounters() {
        AppLocalizationDelegate::apply({QStringLiteral("en"), QStringLiteral("US")});
        LoadServer server;
        QVERIFY(server.listen(QHostAddress::LocalHost));
        const quint16 httpPort = TrafficStats::freeLoopbackPort();
        CoreProcess core;
        core.setCoreDirectory(m_core);
        QVERIFY(startCore(core, serviceConfig(httpPort, TrafficStats::freeLoopbackPort())));
        ConnectionController controller(&core);
        auto* state = new StagedState(controller);
        Home home(state);
        state->setParent(&home);
        home.resize(1000, 700);
        home.show();
        QVERIFY(QTest::qWaitForWindowExposed(&home));
        state->setStatus(HomeState::Connected);
        LiveStatus* live = home.liveStatus();
        QTRY_VERIFY_WITH_TIMEOUT(live->meter().live(), 5000);

        QTcpSocket client;
        client.connectToHost(QHostAddress::LocalHost, httpPort);
        QVERIFY(client.waitForConnected(5000));
        client.write("GET http://127.0.0.1:" + QByteArray::number(server.serverPort()) +
                     "/ HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n");
        connect(&client, &QTcpSocket::readyRead, &client, [&] { client.readAll(); });
        QTRY_VERIFY_WITH_TIMEOUT(client.state() == QAbstractSocket::UnconnectedState, 120000);
        // Within the next ticks the page shows the download's total and, at rest, no rate.
        QTRY_VERIFY_WITH_TIMEOUT(
            live->ratesText().contains(QStringLiteral("\u2193 0 B/s \u00B7 24.0 MB")), 5000);
        state->setStatus(HomeState::Disconnected);
        QVERIFY(!live->isTicking());
        core.stop();
        QTRY_VERIFY_WITH_TIMEOUT(!core.isRunning(), 10000);
    }

  private:
    QTemporaryDir m_dir;
    QString m_core;
    QuietProxy m_proxy;
    TrafficProbe m_probe;
};

QTEST_MAIN(TestLiveTraffic)
#include "test_live_traffic.moc"
