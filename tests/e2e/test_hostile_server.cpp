#include <QElapsedTimer>
#include <QScopeGuard>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QtTest>

#include "config/pref_keys.h"
#include "config/preferences.h"
#include "connection/utils.h"
#include "event/feedback.h"
#include "http/api_client.h"
#include "http/http_client.h"
#include "http/rest_client.h"
#include "l10n/app_localization_delegate.h"
#include "l10n/s.h"
#include "net/network.h"
#include "pages/about/about_state.h"
#include "support/await_call.h"
#include "support/fakes.h"
#include "support/network_watch.h"

namespace {

enum class Misbehaviour { StallAfterHeaders, Trickle, Oversize, CrossHostRedirect, SchemeRedirect };
enum class Via { Api, UpdateCheck };

constexpr qint64 kCap = 256 * 1024;
constexpr int kDeadlineMs = 1500;

// Answers every request in one hostile way.
class HostileServer : public QTcpServer {
  public:
    Misbehaviour mode = Misbehaviour::StallAfterHeaders;
    QString elsewhere;  // origin of the second host, for redirects

  protected:
    void incomingConnection(qintptr fd) override {
        auto* s = new QTcpSocket(this);
        s->setSocketDescriptor(fd);
        connect(s, &QTcpSocket::readyRead, s, [this, s] {
            m_seen[s] += s->readAll();
            if (!m_seen[s].contains("\r\n\r\n") || s->property("answered").toBool()) return;
            s->setProperty("answered", true);
            answer(s);
        });
    }

  private:
    void answer(QTcpSocket* s) {
        const QByteArray path = m_seen[s].split(' ').value(1);
        switch (mode) {
            case Misbehaviour::StallAfterHeaders:
                s->write(
                    "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\n"
                    "Content-Length: 100\r\n\r\n");
                break;
            case Misbehaviour::Trickle: {
                s->write(
                    "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\n"
                    "Content-Length: 100000\r\n\r\n");
                auto* t = new QTimer(s);
                connect(t, &QTimer::timeout, s, [s] {
                    if (s->state() == QAbstractSocket::ConnectedState) s->write(" ");
                });
                t->start(100);
                break;
            }
            case Misbehaviour::Oversize: {
                // No length announced: only counting what arrives can stop it.
                s->write(
                    "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\n"
                    "Connection: close\r\n\r\n[");
                auto* t = new QTimer(s);
                connect(t, &QTimer::timeout, s, [s] {
                    if (s->state() == QAbstractSocket::ConnectedState &&
                        s->bytesToWrite() < 1 << 20)
                        s->write(QByteArray(64 * 1024, '1') + ',');
                });
                t->start(1);
                break;
            }
            case Misbehaviour::CrossHostRedirect:
            case Misbehaviour::SchemeRedirect: {
                QString target = elsewhere + QString::fromLatin1(path);
                if (mode == Misbehaviour::SchemeRedirect)
                    target.replace(QStringLiteral("http://"), QStringLiteral("https://"));
                s->write("HTTP/1.1 302 Found\r\nLocation: " + target.toLatin1() +
                         "\r\nContent-Length: 0\r\n\r\n");
                break;
            }
        }
    }
    QHash<QTcpSocket*, QByteArray> m_seen;
};

// Takes connections and keeps what they send.
class Recorder : public QTcpServer {
  public:
    QByteArray received;
    int connections = 0;

  protected:
    void incomingConnection(qintptr fd) override {
        ++connections;
        auto* s = new QTcpSocket(this);
        s->setSocketDescriptor(fd);
        connect(s, &QTcpSocket::readyRead, s, [this, s] { received += s->readAll(); });
    }
};

}  // namespace

Q_DECLARE_METATYPE(Misbehaviour)
Q_DECLARE_METATYPE(Via)

// The real HTTP client against servers that stall, trickle, flood or redirect, and against a
// desktop proxy that API calls must not use.
class HostileServerTest : public QObject {
    Q_OBJECT
    TestWorld world{80};
    HostileServer hostile;
    Recorder secondHost;

  private slots:
    void initTestCase() {
        AppLocalizationDelegate::apply({QStringLiteral("en"), QStringLiteral("US")});
        QVERIFY(hostile.listen(QHostAddress(world.host1()), 5087));
        QVERIFY(secondHost.listen(QHostAddress(QStringLiteral("127.0.0.81")), 0));
        hostile.elsewhere = QStringLiteral("http://127.0.0.81:%1").arg(secondHost.serverPort());
    }
    void init() {
        world.resetPreferences();
        Deployment::setCurrent(world.deployment);
        HttpClient::Settings limits;
        limits.connectTimeoutMs = 1000;
        limits.receiveTimeoutMs = 1000;
        limits.deadlineMs = kDeadlineMs;
        limits.maxBodyBytes = kCap;
        HttpClient::setDefaultSettings(limits);
        secondHost.received.clear();
        secondHost.connections = 0;
    }
    void cleanupTestCase() { HttpClient::setDefaultSettings({}); }

    void everyExchangeEndsWithinItsBounds_data() {
        QTest::addColumn<Misbehaviour>("mode");
        QTest::addColumn<Via>("via");
        const QList<std::pair<const char*, Misbehaviour>> modes{
            {"headers then stall", Misbehaviour::StallAfterHeaders},
            {"trickle", Misbehaviour::Trickle},
            {"body over the cap", Misbehaviour::Oversize},
            {"redirect to another host", Misbehaviour::CrossHostRedirect},
            {"redirect to another scheme", Misbehaviour::SchemeRedirect}};
        for (const auto& [name, mode] : modes) {
            QTest::addRow("api: %s", name) << mode << Via::Api;
            QTest::addRow("update document: %s", name) << mode << Via::UpdateCheck;
        }
    }
    void everyExchangeEndsWithinItsBounds() {
        QFETCH(Misbehaviour, mode);
        QFETCH(Via, via);
        hostile.mode = mode;
        Preferences::instance().setString(PrefKeys::API_USER_TOKEN, QStringLiteral("tok-secret"));
        Preferences::instance().setInt(PrefKeys::API_HOST_INDEX, 0);

        QElapsedTimer clock;
        clock.start();
        if (via == Via::Api) {
            Feedback::instance().showLoading();  // as the sign-in page does
            auto r = awaitCall<ResultUser>([&](auto cb) { APIClient::create(this)->isLogin(cb); },
                                           10000);
            QVERIFY(!r.ok());
            QTRY_COMPARE(Feedback::instance().currentSnack(), S().network_error_check_network());
        } else {
            AboutState about;
            about.checkUpdate(this);
            QVERIFY(Feedback::instance().loadingVisible());
            QTRY_VERIFY_WITH_TIMEOUT(!Feedback::instance().loadingVisible(), 10000);
        }
        QVERIFY2(clock.elapsed() < kDeadlineMs + 1500,
                 qPrintable(QString::number(clock.elapsed())));
        QVERIFY(!Feedback::instance().loadingVisible());

        // A followed redirect connects before its exchange can end.
        QVERIFY(NetworkWatch().settle());
        QCOMPARE(secondHost.connections, 0);
        QVERIFY(!secondHost.received.contains("tok-secret"));
    }

    // Held exchanges start in order at the release, through the network stack; one whose
    // owner has gone by then is never sent, and a host that refuses is a failure without status.
    void heldExchangesSkipThoseWhoseOwnerWent() {
        QTcpServer closed;  // a loopback port that nobody listens on once this closes
        QVERIFY(closed.listen(QHostAddress::LocalHost, 0));
        const QUrl url(QStringLiteral("http://127.0.0.1:%1/x").arg(closed.serverPort()));
        closed.close();

        Network::holdExchanges();
        auto release = qScopeGuard([] { Network::releaseExchanges(); });
        const quint64 before = Network::startedExchanges();
        auto gone = std::make_unique<QObject>();
        QObject kept;
        QList<int> answered;
        ExchangeResult last;
        for (int i : {1, 2, 3}) {
            ExchangeRequest request;
            request.url = url;
            Network::send(request, i == 1 ? gone.get() : &kept,
                          [&answered, &last, i](const ExchangeResult& r) {
                              answered << i;
                              last = r;
                          });
        }
        QCOMPARE(Network::startedExchanges(), before);
        gone.reset();
        Network::releaseExchanges();
        QCOMPARE(Network::startedExchanges(), before + 2);
        QVERIFY(NetworkWatch().settle());
        QCOMPARE(answered, (QList<int>{2, 3}));
        QVERIFY(last.failed);
        QVERIFY(!last.status);
        QVERIFY(!last.why.isEmpty());
    }

    // The desktop's proxy (here from the environment, which the system proxy lookup reads)
    // points at a loopback recorder: the network check goes through it, API calls never do.
    void apiCallsIgnoreTheDesktopProxy() {
        Recorder proxy;
        QVERIFY(proxy.listen(QHostAddress(QStringLiteral("127.0.0.82")), 0));
        const QByteArray address = "http://127.0.0.82:" + QByteArray::number(proxy.serverPort());
        qputenv("http_proxy", address);
        qputenv("HTTP_PROXY", address);
        auto unset = qScopeGuard([] {
            qunsetenv("http_proxy");
            qunsetenv("HTTP_PROXY");
        });
        // The API host is a loopback address with a silent server, so that going direct needs
        // no name lookup (which would ask the machine's resolver) and shows as a connection.
        Recorder apiHost;
        QVERIFY(apiHost.listen(QHostAddress(QStringLiteral("127.0.0.83")), 5087));
        Deployment d = world.deployment;
        d.apiHosts[0] = QStringLiteral("127.0.0.83");
        d.connectivityTestUrl = QStringLiteral("http://check.vantiro.invalid/generate_204");
        Deployment::setCurrent(d);
        Preferences::instance().setInt(PrefKeys::API_HOST_INDEX, 0);

        auto r = awaitCall<ResultUser>([&](auto cb) { APIClient::create(this)->isLogin(cb); });
        QVERIFY(!r.ok());
        QVERIFY(apiHost.connections > 0);
        QCOMPARE(proxy.connections, 0);

        // The same proxy is seen by the network check, so the row above proves something.
        int checked = 0;
        Utils::testConnection([&](int) { checked = 1; });
        // The connection is counted before its request has been read.
        QTRY_VERIFY_WITH_TIMEOUT(proxy.received.contains("check.vantiro.invalid"), 5000);
        QTRY_COMPARE_WITH_TIMEOUT(checked, 1, 5000);
    }
};

QTEST_GUILESS_MAIN(HostileServerTest)
#include "test_hostile_server.moc"
