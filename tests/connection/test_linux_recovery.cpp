/*
 * Follows a system event from D-Bus through a ConnectionController to the check it sets off and,
 * when that fails, through a whole reconnect. Signals leave from two named connections on a
 * private bus; LinuxSystemEvents listens on the same bus and is handed to Platform before each
 * test. A shell script plays the tunnel core. The outcome is read from the request counters of the
 * local site and of the line-connect callback, from the status signals and from the core's process
 * id.
 */
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QtTest>
#include <memory>

#include "config/pref_keys.h"
#include "config/preferences.h"
#include "connection/connection_controller.h"
#include "connection/core_process.h"
#include "l10n/app_localization_delegate.h"
#include "platform/linux/linux_system_events.h"
#include "support/fakes.h"
#include "support/network_watch.h"
#include "support/session_bus.h"

namespace {

using C = ConnectionController;
using Statuses = QList<C::Status>;

// A tunnel core that is up as soon as it has its configuration.
const char* kTunnelCore = "#!/bin/sh\ncat >/dev/null\necho 'zrt: tunnel ready'\nexec sleep 600\n";

// The connectivity-test URL's host: answers every request with `status`, counting them.
class Site : public QTcpServer {
  public:
    Site() {
        connect(this, &QTcpServer::newConnection, this, [this] {
            // One newConnection may cover several waiting sockets, so the queue is emptied each
            // time.
            while (QTcpSocket* s = nextPendingConnection()) {
                connect(s, &QTcpSocket::readyRead, s, [this, s] {
                    if (!s->readAll().contains("\r\n\r\n")) return;  // one read: tiny requests
                    ++requests;
                    // The status is read when the answer is written, so a test can change it
                    // between requests. Closing after each answer puts the next request on a
                    // connection of its own.
                    s->write("HTTP/1.1 " + QByteArray::number(status) +
                             " X\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
                    // Closes only after the answer has been written out; the disconnected signal
                    // then frees the socket.
                    s->disconnectFromHost();
                });
                connect(s, &QTcpSocket::disconnected, s, &QObject::deleteLater);
            }
        });
    }
    int status = 204;
    int requests = 0;
};

}  // namespace

// A wake-up or a change of network, told by logind and NetworkManager on a private bus of the
// test's own, leads to a check through the running connection, and to a reconnect only when
// the check finds no traffic.
class TestLinuxRecovery : public QObject {
    Q_OBJECT
    TestWorld world{143};
    // Declared before events, so it is destroyed after it even if cleanupTestCase() never ran.
    PrivateSessionBus sessionBus;
    QString address;
    QTemporaryDir coreDir;
    std::unique_ptr<LinuxSystemEvents> events;
    Site site;
    // Counts how often a line's configuration was asked for: 1 after the user's own connect, 2
    // after one reconnect.
    int connectRequests = 0;

    // Does nothing while the site is listening and reopens the same address and port after a
    // close(), so init() and each connect can both call it.
    bool serveSite() {
        return site.isListening() || site.listen(QHostAddress(world.host1()), 5087);
    }
    std::unique_ptr<C> make() {
        auto c = std::make_unique<C>();
        c->core().setCoreDirectory(coreDir.path());
        c->setRequestSource(this, [] {
            LineConnect request;
            request.lid = QStringLiteral("l1");
            return std::optional<LineConnect>(request);
        });
        // The line's configuration at once; a reconnect finds the site up again.
        c->setLineConnectCall(
            [this](const LineConnect&, std::function<void(ApiResult<ResultLine>)> done) {
                ++connectRequests;
                // Mending the site here, and not in the test, keeps it broken until a reconnect
                // has really begun: the check after the event fails, and the new core's check
                // passes.
                serveSite();
                site.status = 204;
                Line line;
                line.data = QStringLiteral("{}");
                ResultLine r;
                r.result = true;
                r.entities = line;
                done(r);
            });
        return c;
    }
    bool emitOnBus(const QString& from, const QString& path, const QString& interface,
                   const QString& member, const QList<QVariant>& args) {
        // Under a name already in use Qt hands back the open connection, so the signal comes from
        // the one that owns the service name registered in initTestCase().
        QDBusConnection bus = QDBusConnection::connectToBus(address, from);
        QDBusMessage signal = QDBusMessage::createSignal(path, interface, member);
        signal.setArguments(args);
        // True means only that the message was queued, so callers have to wait for its effect.
        return bus.send(signal);
    }

  private slots:
    void initTestCase() {
        AppLocalizationDelegate::apply({QStringLiteral("en"), QStringLiteral("US")});
        QVERIFY(sessionBus.start());
        address = sessionBus.address();
        for (const auto& [name, service] :
             {std::pair{QStringLiteral("login"), QStringLiteral("org.freedesktop.login1")},
              std::pair{QStringLiteral("network"),
                        QStringLiteral("org.freedesktop.NetworkManager")}}) {
            // c is only a handle: the connection stays open under its name after the loop, until
            // disconnectFromBus() closes it.
            QDBusConnection c = QDBusConnection::connectToBus(address, name);
            QVERIFY(c.isConnected());
            QVERIFY(c.registerService(service));
        }
        events.reset(LinuxSystemEvents::create(address));

        QFile f(coreDir.filePath(QStringLiteral("zrt")));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(kTunnelCore);
        f.close();
        QVERIFY(f.setPermissions(f.permissions() | QFile::ExeOwner));
    }
    void cleanupTestCase() {
        // The listener goes first, while the bus connections it hears from are still there.
        events.reset();
        QDBusConnection::disconnectFromBus(QStringLiteral("login"));
        QDBusConnection::disconnectFromBus(QStringLiteral("network"));
    }
    void init() {
        world.resetPreferences();
        // The tunnel: the check goes straight to the connectivity-test URL, which the tunnel
        // would carry.
        Preferences::instance().setInt(PrefKeys::SETTING_INTERFACE_MODE, 0);
        // Platform gets a plain pointer and events stays the owner. It is set here so that it is
        // in place before a test makes its controller.
        Platform::setSystemEvents(events.get());
        connectRequests = 0;
        site.requests = 0;
        site.status = 204;
        // Reopens the site if a row that closed it stopped before its reconnect did so.
        QVERIFY(serveSite());
    }

    void aCheckAndAReconnectOnlyWithoutTraffic_data() {
        QTest::addColumn<QString>("from");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("interface");
        QTest::addColumn<QString>("member");
        QTest::addColumn<QList<QVariant>>("args");
        QTest::addColumn<int>("site");  // what the site does meanwhile: a status, 0 refuses
        const QString login = QStringLiteral("login");
        const QString network = QStringLiteral("network");
        const QString loginPath = QStringLiteral("/org/freedesktop/login1");
        const QString loginManager = QStringLiteral("org.freedesktop.login1.Manager");
        const QString networkPath = QStringLiteral("/org/freedesktop/NetworkManager");
        const QString networkManager = QStringLiteral("org.freedesktop.NetworkManager");
        const QString sleep = QStringLiteral("PrepareForSleep");
        const QString state = QStringLiteral("StateChanged");
        // logind sends PrepareForSleep with true before sleeping and with false after waking, so
        // false is the wake-up.
        QTest::newRow("woke, traffic flows")
            << login << loginPath << loginManager << sleep << QList<QVariant>{false} << 204;
        QTest::newRow("woke, site unreachable")
            << login << loginPath << loginManager << sleep << QList<QVariant>{false} << 0;
        // StateChanged carries an unsigned integer; a plain 70 would go out as a signed one, with
        // another signature.
        QTest::newRow("network changed, traffic flows")
            << network << networkPath << networkManager << state << QList<QVariant>{70u} << 204;
        QTest::newRow("network changed, site fails")
            << network << networkPath << networkManager << state << QList<QVariant>{70u} << 503;
    }
    void aCheckAndAReconnectOnlyWithoutTraffic() {
        QFETCH(QString, from);
        QFETCH(QString, path);
        QFETCH(QString, interface);
        QFETCH(QString, member);
        QFETCH(QList<QVariant>, args);
        // This local hides the member of the same name, hence this->site below.
        QFETCH(int, site);
        auto c = make();
        c->start();
        QTRY_COMPARE(c->status(), C::Connected);
        QCOMPARE(connectRequests, 1);
        QCOMPARE(this->site.requests, 0);  // a connect of the user's is not checked
        const qint64 firstCore = c->core().processId();
        QVERIFY(firstCore > 0);
        // Made only after Connected, so the first connect's own changes are not counted: 0 then
        // means no reconnect, and 2 means exactly one.
        QSignalSpy statuses(c.get(), &C::statusChanged);

        // The site has to be broken before the signal goes out, or the check could still find it
        // well. close() ends listening, so new connects are refused.
        if (site == 0) this->site.close();
        this->site.status = site;
        QVERIFY(emitOnBus(from, path, interface, member, args));
        if (site == 204) {
            QTRY_COMPARE(this->site.requests, 1);
            // Without this wait the zero counts below could pass merely because the verdict had
            // not arrived yet.
            QVERIFY(NetworkWatch().settle());  // the check's verdict has been handled
            QCOMPARE(statuses.size(), 0);
            QCOMPARE(connectRequests, 1);
            QCOMPARE(c->core().processId(), firstCore);
        } else {
            // Allows more than the default five seconds, since the failing check and the start of
            // a new core both have to fit in.
            QTRY_COMPARE_WITH_TIMEOUT(statuses.size(), 2, 15000);
            QCOMPARE(statuses.at(0).first().value<C::Status>(), C::Connecting);
            QCOMPARE(statuses.at(1).first().value<C::Status>(), C::Connected);
            QCOMPARE(connectRequests, 2);
            // A different process id proves that the core itself was replaced, not just the status
            // changed.
            QVERIFY(c->core().processId() > 0 && c->core().processId() != firstCore);
            // The new core's own check finds the site up again: the reconnect is over.
            QTRY_COMPARE(c->machine().tries, 0);
            // The passing check must leave the connection alone and not set off another reconnect.
            QCOMPARE(c->status(), C::Connected);
        }
        c->stop();
        QTRY_COMPARE(c->status(), C::Disconnected);
        QVERIFY(!c->core().isRunning());
    }
};

QTEST_GUILESS_MAIN(TestLinuxRecovery)
#include "test_linux_recovery.moc"
