#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QProcess>
#include <QtTest>
#include <memory>

#include "platform/linux/freedesktop_notifier.h"
#include "support/log_capture.h"
#include "support/session_bus.h"

// A notification service of the test's own: what each Notify call carried, answered with ids
// counting up from 40.
class FakeNotificationService : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")
  public:
    struct Call {
        QString appName;
        uint replacesId;
        QString appIcon, summary, body;
        QStringList actions;
        QVariantMap hints;
        int expireTimeout;
    };
    QList<Call> calls;

  public slots:
    uint Notify(const QString& appName, uint replacesId, const QString& appIcon,
                const QString& summary, const QString& body, const QStringList& actions,
                const QVariantMap& hints, int expireTimeout) {
        calls << Call{appName, replacesId, appIcon, summary, body, actions, hints, expireTimeout};
        return replacesId ? replacesId : uint(40 + calls.size());
    }
};

// The notices on a private session bus of the test's own.
class TestLinuxFreedesktopNotifier : public QObject {
    Q_OBJECT
    PrivateSessionBus sessionBus;
    QString address;

  private slots:
    void initTestCase() {
        QVERIFY(sessionBus.start());
        address = sessionBus.address();
    }
    void cleanupTestCase() { QDBusConnection::disconnectFromBus(QStringLiteral("service")); }

    // Before a service runs nothing shows and the note comes once; then each notice carries
    // the program's name and icon, and one of the same tag replaces the one it follows.
    void noticesReachTheServiceAndReplaceTheirTag() {
        LogCapture log;
        FreedesktopNotifier notifier(address);
        notifier.notify(QStringLiteral("a"), QStringLiteral("nobody"), QString());
        notifier.notify(QStringLiteral("a"), QStringLiteral("still nobody"), QString());
        QTRY_VERIFY(log.text().contains(QStringLiteral("notifications: not shown")));
        QTest::qWait(100);
        QCOMPARE(log.text().count(QStringLiteral("notifications:")), 1);

        FakeNotificationService service;
        QDBusConnection bus = QDBusConnection::connectToBus(address, QStringLiteral("service"));
        QVERIFY(bus.registerObject(QStringLiteral("/org/freedesktop/Notifications"), &service,
                                   QDBusConnection::ExportAllSlots));
        QVERIFY(bus.registerService(QStringLiteral("org.freedesktop.Notifications")));

        notifier.notify(QStringLiteral("connection"), QStringLiteral("dropped"),
                        QStringLiteral("Tokyo 1"));
        QTRY_COMPARE(service.calls.size(), 1);
        const auto& first = service.calls.first();
        QCOMPARE(first.appName, QStringLiteral("Vantiro VPN"));
        QCOMPARE(first.replacesId, 0u);
        QCOMPARE(first.appIcon, QStringLiteral("com.vantiro.Vantiro"));
        QCOMPARE(first.summary, QStringLiteral("dropped"));
        QCOMPARE(first.body, QStringLiteral("Tokyo 1"));
        QVERIFY(first.actions.isEmpty());
        QCOMPARE(first.hints.value(QStringLiteral("desktop-entry")).toString(),
                 QStringLiteral("com.vantiro.Vantiro"));
        QCOMPARE(first.expireTimeout, FreedesktopNotifier::kExpireMs);

        notifier.notify(QStringLiteral("expiry"), QStringLiteral("ends"), QString());
        QTRY_COMPARE(service.calls.size(), 2);
        QCOMPARE(service.calls.at(1).replacesId, 0u);  // another tag: a notice of its own
        notifier.notify(QStringLiteral("connection"), QStringLiteral("back"), QString());
        QTRY_COMPARE(service.calls.size(), 3);
        QCOMPARE(service.calls.at(2).replacesId, 41u);
        QCOMPARE(service.calls.at(2).summary, QStringLiteral("back"));
        bus.unregisterService(QStringLiteral("org.freedesktop.Notifications"));
    }

    void noBusShowsNothing() {
        LogCapture log;
        FreedesktopNotifier notifier(QStringLiteral("unix:path=/nonexistent/vantiro-bus"));
        notifier.notify(QStringLiteral("a"), QStringLiteral("x"), QString());
        notifier.notify(QStringLiteral("a"), QStringLiteral("y"), QString());
        QCOMPARE(log.text().count(QStringLiteral("notifications: no session bus")), 1);
    }
};

QTEST_GUILESS_MAIN(TestLinuxFreedesktopNotifier)
#include "test_linux_freedesktop_notifier.moc"
