/*
 * Runs the connectivity request, the check that traffic flows through the core, and the home
 * window's check button against a local reference service whose faults each row sets for
 * /generate_204. Results arrive in callbacks, so the tests store them in a std::optional and spin
 * the event loop until it is filled. Proxied checks go to a small in-process proxy instead, and
 * the service must then see no request at all. One world and one service are shared by all tests,
 * so init() clears faults, requests and preferences before each row.
 */
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include "connection/network_check.h"
#include "connection/utils.h"
#include "event/feedback.h"
#include "l10n/app_localization_delegate.h"
#include "pages/home/home.h"
#include "reference_service.h"
#include "support/fakes.h"
#include "support/serve_world.h"

namespace {

// An HTTP proxy that answers every request itself with `status`, keeping the request lines.
class AnsweringProxy : public QTcpServer {
  public:
    explicit AnsweringProxy(int status) : m_status(status) {
        // One request may arrive in several readyRead signals, so bytes are gathered per socket
        // until the blank line that ends the headers. Only then is the request line kept and the
        // answer written.
        connect(this, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* s = nextPendingConnection()) {
                connect(s, &QTcpSocket::readyRead, s, [this, s] {
                    m_buffer[s] += s->readAll();
                    if (!m_buffer[s].contains("\r\n\r\n")) return;
                    requestLines << m_buffer.take(s).split('\r').first();
                    s->write("HTTP/1.1 " + QByteArray::number(m_status) +
                             " X\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
                    // disconnectFromHost() first sends what is still waiting to be written, so the
                    // client gets the whole answer before the close.
                    s->disconnectFromHost();
                });
                connect(s, &QTcpSocket::disconnected, s, &QObject::deleteLater);
            }
        });
    }
    QList<QByteArray> requestLines;

  private:
    int m_status;
    QHash<QTcpSocket*, QByteArray> m_buffer;
};

}  // namespace

// The network check against the reference service's /generate_204 and its fault switches.
class TestNetworkCheck : public QObject {
    Q_OBJECT
    TestWorld world{32};
    std::unique_ptr<ReferenceService> service;

  private slots:
    void initTestCase() {
        // The button test compares English snack texts, so the language is fixed before any window
        // exists.
        AppLocalizationDelegate::apply({QStringLiteral("en"), QStringLiteral("US")});
        service = serveWorld(world);
        QVERIFY(service);
    }
    // Qt Test calls this before every data row, so a fault or a recorded request from one row
    // can't reach the next. The proxy test's count of zero requests relies on it.
    void init() {
        world.resetPreferences();
        service->clearFaults();
        service->clearRequests();
    }

    void testConnectionYieldsTimeOrMinusOne_data() {
        QTest::addColumn<int>("fault");
        QTest::addColumn<bool>("ok");
        QTest::newRow("204") << int(ReferenceService::Fault::None) << true;
        QTest::newRow("500") << int(ReferenceService::Fault::Status500) << false;
        QTest::newRow("dropped") << int(ReferenceService::Fault::Drop) << false;
        // The row expects success because the status decides the verdict, and the body isn't
        // looked at.
        QTest::newRow("not json, but 200") << int(ReferenceService::Fault::Garbage) << true;
    }
    void testConnectionYieldsTimeOrMinusOne() {
        QFETCH(int, fault);
        QFETCH(bool, ok);
        service->setFault(ReferenceService::Fault(fault), QStringLiteral("/generate_204"));
        std::optional<int> result;
        Utils::testConnection([&](int ms) { result = ms; });
        QTRY_VERIFY(result.has_value());
        if (ok)
            QVERIFY2(*result >= 1, qPrintable(QString::number(*result)));
        else
            QCOMPARE(*result, -1);
        QCOMPARE(service->lastRequest().method, QByteArray("GET"));
        QCOMPARE(service->lastRequest().path, QStringLiteral("/generate_204"));
    }

    void testConnectionWithNoServerFails() {
        // A copy is changed, so world.deployment still holds the real URL for the last line to put
        // back for later tests.
        Deployment d = world.deployment;
        d.connectivityTestUrl =
            QStringLiteral("http://127.0.0.32:9/generate_204");  // nothing listens
        Deployment::setCurrent(d);
        std::optional<int> result;
        Utils::testConnection([&](int ms) { result = ms; });
        QTRY_VERIFY(result.has_value());
        QCOMPARE(*result, -1);
        Deployment::setCurrent(world.deployment);
    }

    // The check that traffic flows through the core goes through the core's own proxy whatever
    // the desktop says (the fake system proxy here is off), or straight for the tunnel.
    void flowsThroughTheCoresProxy_data() {
        QTest::addColumn<int>("proxyStatus");
        // 0 means the proxy listens from the start, and a positive number is the delay before it
        // opens.
        QTest::addColumn<int>("listensAfterMs");  // -1: never
        QTest::addColumn<bool>("flows");
        QTest::newRow("204") << 204 << 0 << true;
        QTest::newRow("200") << 200 << 0 << true;
        QTest::newRow("bad gateway") << 502 << 0 << false;
        // The port is closed when the check begins and opens after 700 ms, so a check that gave up
        // at the first refused connection would fail this row.
        QTest::newRow("core still starting") << 204 << 700 << true;
        QTest::newRow("proxy refuses") << 204 << -1 << false;
    }
    void flowsThroughTheCoresProxy() {
        QFETCH(int, proxyStatus);
        QFETCH(int, listensAfterMs);
        QFETCH(bool, flows);
        AnsweringProxy proxy(proxyStatus);
        QVERIFY(proxy.listen(QHostAddress(world.host1())));
        // listen() picked a free port. It's noted before close() so that the late start and the
        // refusing row use the very address given to the check.
        const quint16 port = proxy.serverPort();
        if (listensAfterMs != 0) proxy.close();
        if (listensAfterMs > 0) {
            // With the proxy as context object, the timer's callback is dropped if the test ends
            // and destroys the proxy first.
            QTimer::singleShot(listensAfterMs, &proxy,
                               [&] { QVERIFY(proxy.listen(QHostAddress(world.host1()), port)); });
        }
        std::optional<bool> result;
        NetworkCheck::flows(QUrl(QStringLiteral("http://%1:%2").arg(world.host1()).arg(port)), this,
                            [&](bool ok) { result = ok; });
        QTRY_VERIFY_WITH_TIMEOUT(result.has_value(), 15000);
        QCOMPARE(*result, flows);
        if (listensAfterMs >= 0) {
            // A client of an HTTP proxy puts the full URL in the request line, not just the path.
            // The list must hold exactly one entry, so an answer, even a 502, isn't asked for
            // again.
            QCOMPARE(proxy.requestLines,
                     QList<QByteArray>{"GET " + world.deployment.connectivityTestUrl.toUtf8() +
                                       " HTTP/1.1"});
        }
        // Had the request gone round the proxy, the service would have recorded it.
        QCOMPARE(service->requests().size(), 0);
    }

    void flowsStraightForTheTunnel_data() {
        QTest::addColumn<int>("fault");
        QTest::addColumn<bool>("flows");
        QTest::newRow("204") << int(ReferenceService::Fault::None) << true;
        QTest::newRow("500") << int(ReferenceService::Fault::Status500) << false;
        QTest::newRow("dropped") << int(ReferenceService::Fault::Drop) << false;
    }
    void flowsStraightForTheTunnel() {
        QFETCH(int, fault);
        QFETCH(bool, flows);
        service->setFault(ReferenceService::Fault(fault), QStringLiteral("/generate_204"));
        std::optional<bool> result;
        // An empty URL means no proxy, so the request must reach the service itself.
        NetworkCheck::flows(QUrl(), this, [&](bool ok) { result = ok; });
        QTRY_VERIFY_WITH_TIMEOUT(result.has_value(), 15000);
        QCOMPARE(*result, flows);
        QCOMPARE(service->lastRequest().path, QStringLiteral("/generate_204"));
    }

    // macOS points its system proxy at the core's SOCKS port.
    void theCoresProxyPerSystem() {
        const CorePlatform lin = CorePlatform::forSystem(QStringLiteral("linux"), "x86_64");
        const CorePlatform mac = CorePlatform::forSystem(QStringLiteral("darwin"), "arm64");
        const CorePlatform windows = CorePlatform::forSystem(QStringLiteral("win"), "x86_64");
        QCOMPARE(NetworkCheck::coreProxy(lin, false),
                 QUrl(QStringLiteral("http://127.0.0.1:10809")));
        QCOMPARE(NetworkCheck::coreProxy(windows, false),
                 QUrl(QStringLiteral("http://127.0.0.1:10809")));
        QCOMPARE(NetworkCheck::coreProxy(mac, false),
                 QUrl(QStringLiteral("socks5://127.0.0.1:10808")));
        // With the second argument true the result is an empty URL on Linux and macOS alike, the
        // value that makes flows() go direct.
        QCOMPARE(NetworkCheck::coreProxy(lin, true), QUrl());
        QCOMPARE(NetworkCheck::coreProxy(mac, true), QUrl());
    }

    void buttonShowsOverlayThenTheVerdict_data() {
        QTest::addColumn<int>("fault");
        QTest::addColumn<QString>("snack");
        QTest::newRow("204") << int(ReferenceService::Fault::None) << "Network connection is ok!";
        QTest::newRow("500")
            << int(ReferenceService::Fault::Status500)
            << "The network is not available, please try to reconnect or change the line.";
    }
    void buttonShowsOverlayThenTheVerdict() {
        QFETCH(int, fault);
        QFETCH(QString, snack);
        service->setFault(ReferenceService::Fault(fault), QStringLiteral("/generate_204"));
        ConnectionController controller;
        Home home(controller);
        home.show();
        QVERIFY(QTest::qWaitForWindowExposed(&home));
        // The spy must exist before the click, since the first loadingChanged is expected by the
        // time mouseClick() returns and is compared without waiting.
        QSignalSpy loading(&Feedback::instance(), &Feedback::loadingChanged);

        QTest::mouseClick(home.networkCheckButton(), Qt::LeftButton);
        // value(0) gives an empty default when nothing was emitted, so a missing signal fails the
        // comparison instead of reading past the end.
        QCOMPARE(loading.value(0).value(0).toBool(), true);
        // The whole list is compared, so a second snack would fail too. Once the verdict shows,
        // the overlay must already be gone.
        QTRY_COMPARE(Feedback::instance().shownSnacks(), QStringList{snack});
        QVERIFY(!Feedback::instance().loadingVisible());
    }
};

QTEST_MAIN(TestNetworkCheck)
#include "test_network_check.moc"
