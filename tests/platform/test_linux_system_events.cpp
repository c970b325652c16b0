/*
 * Checks which D-Bus signals LinuxSystemEvents turns into resumed and networkChanged, and which it
 * lets pass. The test owns the login1 and NetworkManager names through named connections on a
 * private bus and emits from those, or from a third connection that owns neither name. Each case
 * on that bus makes a fresh LinuxSystemEvents and counts its signals with spies. The first case
 * needs both names still unowned, so it must stay ahead of the cases that call ensureServices();
 * Qt Test runs the slots in the order they are declared.
 */
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QProcess>
#include <QSignalSpy>
#include <QtTest>
#include <memory>

#include "platform/linux/linux_system_events.h"
#include "support/log_capture.h"
#include "support/session_bus.h"

namespace {

const QString kLogin = QStringLiteral("org.freedesktop.login1");
const QString kLoginPath = QStringLiteral("/org/freedesktop/login1");
const QString kLoginManager = QStringLiteral("org.freedesktop.login1.Manager");
const QString kNetwork = QStringLiteral("org.freedesktop.NetworkManager");
const QString kNetworkPath = QStringLiteral("/org/freedesktop/NetworkManager");
const QString kProperties = QStringLiteral("org.freedesktop.DBus.Properties");

// Picks the sending connection. Impostor owns neither service name, so its signals differ from the
// real ones in nothing but who sent them.
enum Sender { Login, Network, Impostor };

// The changed-properties map of a PropertiesChanged signal, with a single entry.
QVariantMap networkProperties(const QString& name, const QVariant& value) {
    return {{name, value}};
}

}  // namespace

// logind and NetworkManager played on a private bus of the test's own: the names are owned by
// connections of the test, which emit the services' signals on their object paths.
class TestLinuxSystemEvents : public QObject {
    Q_OBJECT
    PrivateSessionBus sessionBus;
    // Set in initTestCase. The senders and the object under test must use the same address to meet
    // on one bus.
    QString address;

    // QtDBus keeps connections by name: asking again for a name already open returns that same
    // connection, so a service name it owns stays owned from one case to the next.
    QDBusConnection connectAs(const QString& name) {
        return QDBusConnection::connectToBus(address, name);
    }
    // The two services' names get owners (once).
    void ensureServices() {
        // The connection names must match those in senderBus(), or the signals would come from a
        // connection that does not own the service.
        for (const auto& [name, service] : {std::pair{QStringLiteral("login"), kLogin},
                                            std::pair{QStringLiteral("network"), kNetwork}}) {
            QDBusConnection c = connectAs(name);
            QVERIFY(c.isConnected());
            // True from the second call on, since the named connections outlive the case that
            // opened them.
            if (c.interface()->registeredServiceNames().value().contains(service)) continue;
            QVERIFY(c.registerService(service));
        }
    }
    QDBusConnection senderBus(Sender s) {
        return connectAs(s == Login     ? QStringLiteral("login")
                         : s == Network ? QStringLiteral("network")
                                        : QStringLiteral("impostor"));
    }
    // Sends the signal, then waits until the bus has passed it on: the sender's next call is
    // answered only after the bus has handled everything the sender sent before it.
    static bool emitAndFlush(QDBusConnection bus, const QString& path, const QString& interface,
                             const QString& member, const QList<QVariant>& args) {
        // No destination is set, so the bus broadcasts the signal and only its sender, path,
        // interface and member tell receivers what it is.
        QDBusMessage signal = QDBusMessage::createSignal(path, interface, member);
        signal.setArguments(args);
        if (!bus.send(signal)) return false;
        // GetId is answered by the bus itself and changes nothing there. A reply shows that the
        // bus has passed the signal on, not that the object under test has handled it, hence the
        // QTRY checks in the callers.
        return bus.interface()->call(QStringLiteral("GetId")).type() == QDBusMessage::ReplyMessage;
    }
    // The argument is false once the sleep is over; true announces that it is about to begin.
    bool wake() {
        return emitAndFlush(senderBus(Login), kLoginPath, kLoginManager,
                            QStringLiteral("PrepareForSleep"), {false});
    }
    // The u suffix matters: the state travels as an unsigned D-Bus integer, and a plain 70 would
    // be sent with a signed type.
    bool connectNetwork() {
        return emitAndFlush(senderBus(Network), kNetworkPath, kNetwork,
                            QStringLiteral("StateChanged"), {70u});
    }

  private slots:
    void initTestCase() {
        QVERIFY(sessionBus.start());
        address = sessionBus.address();
    }
    void cleanupTestCase() {
        // QtDBus holds its own reference to each named connection, so they stay open until dropped
        // by name.
        for (const QString& name :
             {QStringLiteral("login"), QStringLiteral("network"), QStringLiteral("impostor")})
            QDBusConnection::disconnectFromBus(name);
    }

    // Neither service runs yet: said once, and each is heard once it appears.
    void missingServicesAreNotedAndHeardOnceTheyAppear() {
        LogCapture log;
        std::unique_ptr<LinuxSystemEvents> events(LinuxSystemEvents::create(address));
        // Read straight after create() with no event loop in between, so both notes, one for each
        // service, have to be logged during creation.
        QCOMPARE(log.text().count(QStringLiteral("is not on the bus")), 2);
        QVERIFY(log.text().contains(kLogin));
        QVERIFY(log.text().contains(kNetwork));
        QSignalSpy resumed(events.get(), &SystemEvents::resumed);
        QSignalSpy changed(events.get(), &SystemEvents::networkChanged);
        // Only now do the names get owners, after the object has begun listening.
        ensureServices();
        QVERIFY(wake());
        QTRY_COMPARE(resumed.size(), 1);
        QVERIFY(connectNetwork());
        QTRY_COMPARE(changed.size(), 1);
    }

    void noBusChangesNothing() {
        LogCapture log;
        std::unique_ptr<LinuxSystemEvents> events(
            LinuxSystemEvents::create(QStringLiteral("unix:path=/nonexistent/vantiro-bus")));
        // One line about the bus stands in for the two notes about the services.
        QCOMPARE(log.text().count(QStringLiteral("no system bus")), 1);
        QVERIFY(!log.text().contains(QStringLiteral("is not on the bus")));
    }

    // Only one count column is compared in each row: resumes for PrepareForSleep, changes for the
    // other members. The other spy is expected to hold the single follow-up signal that
    // whatIsHeard() sends.
    void whatIsHeard_data() {
        QTest::addColumn<int>("sender");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("interface");
        QTest::addColumn<QString>("member");
        QTest::addColumn<QList<QVariant>>("args");
        QTest::addColumn<int>("resumes");
        QTest::addColumn<int>("changes");
        const QString sleep = QStringLiteral("PrepareForSleep");
        const QString state = QStringLiteral("StateChanged");
        const QString props = QStringLiteral("PropertiesChanged");
        using L = QList<QVariant>;
        // The three arguments of PropertiesChanged: the interface whose properties changed, the
        // new values, and the names of invalidated properties, empty here.
        const auto prop = [](const QString& name, const QVariant& v,
                             const QString& iface = kNetwork) {
            return L{iface, networkProperties(name, v), QStringList()};
        };
        const QVariant path3 = QVariant::fromValue(
            QDBusObjectPath(QStringLiteral("/org/freedesktop/NetworkManager/ActiveConnection/3")));
        // A D-Bus object path cannot be empty, so "/" says that there is no primary connection.
        const QVariant none = QVariant::fromValue(QDBusObjectPath(QStringLiteral("/")));

        QTest::newRow("woke") << int(Login) << kLoginPath << kLoginManager << sleep << L{false} << 1
                              << 0;
        QTest::newRow("going to sleep")
            << int(Login) << kLoginPath << kLoginManager << sleep << L{true} << 0 << 0;
        // Same path, interface, member and argument as "woke", so only a check of the sender can
        // reject it.
        QTest::newRow("woke, said by another program")
            << int(Impostor) << kLoginPath << kLoginManager << sleep << L{false} << 0 << 0;
        QTest::newRow("connected")
            << int(Network) << kNetworkPath << kNetwork << state << L{70u} << 0 << 1;
        QTest::newRow("disconnected")
            << int(Network) << kNetworkPath << kNetwork << state << L{20u} << 0 << 0;
        QTest::newRow("connected locally only")
            << int(Network) << kNetworkPath << kNetwork << state << L{50u} << 0 << 0;
        QTest::newRow("connected, said by another program")
            << int(Impostor) << kNetworkPath << kNetwork << state << L{70u} << 0 << 0;
        QTest::newRow("full connectivity") << int(Network) << kNetworkPath << kProperties << props
                                           << prop(QStringLiteral("Connectivity"), 4u) << 0 << 1;
        QTest::newRow("no connectivity") << int(Network) << kNetworkPath << kProperties << props
                                         << prop(QStringLiteral("Connectivity"), 1u) << 0 << 0;
        QTest::newRow("another primary connection")
            << int(Network) << kNetworkPath << kProperties << props
            << prop(QStringLiteral("PrimaryConnection"), path3) << 0 << 1;
        QTest::newRow("primary connection gone")
            << int(Network) << kNetworkPath << kProperties << props
            << prop(QStringLiteral("PrimaryConnection"), none) << 0 << 0;
        // Sent from the manager's own path with the value that counts in "full connectivity"; only
        // the interface named in the first argument differs.
        QTest::newRow("a device's connectivity")
            << int(Network) << kNetworkPath << kProperties << props
            << prop(QStringLiteral("Connectivity"), 4u,
                    QStringLiteral("org.freedesktop.NetworkManager.Device"))
            << 0 << 0;
        // The "connected" signal again, from the right sender but on another object path.
        QTest::newRow("another object")
            << int(Network) << QStringLiteral("/org/freedesktop/NetworkManager/Devices/1")
            << kNetwork << state << L{70u} << 0 << 0;
    }
    void whatIsHeard() {
        QFETCH(int, sender);
        QFETCH(QString, path);
        QFETCH(QString, interface);
        QFETCH(QString, member);
        QFETCH(QList<QVariant>, args);
        QFETCH(int, resumes);
        QFETCH(int, changes);
        // Called in each row so that a row also works when it is run alone.
        ensureServices();
        std::unique_ptr<LinuxSystemEvents> events(LinuxSystemEvents::create(address));
        QSignalSpy resumed(events.get(), &SystemEvents::resumed);
        QSignalSpy changed(events.get(), &SystemEvents::networkChanged);
        QVERIFY(emitAndFlush(senderBus(Sender(sender)), path, interface, member, args));
        // Then a signal of the other kind: the bus has handed the first one on before it takes
        // the second, and the two arrive in that order, so once the second has been heard the
        // first has been too, or never will be.
        const bool login = member == QLatin1String("PrepareForSleep");
        // The follow-up makes silence testable without a fixed wait. For "going to sleep",
        // PrepareForSleep(true) is followed by StateChanged(70): once changed reaches 1, resumed
        // must still be 0.
        QVERIFY(login ? connectNetwork() : wake());
        if (login) {
            QTRY_COMPARE(changed.size(), 1);
            QCOMPARE(resumed.size(), resumes);
        } else {
            QTRY_COMPARE(resumed.size(), 1);
            QCOMPARE(changed.size(), changes);
        }
    }
};

QTEST_GUILESS_MAIN(TestLinuxSystemEvents)
#include "test_linux_system_events.moc"
