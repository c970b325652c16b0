#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QProcess>
#include <QtTest>

#include "platform/session_bus_warm_up.h"

// Its own process: the check below looks at Qt's one default session connection, which nothing
// else in this program may have opened first.
class TestSessionBusWarmUp : public QObject {
    Q_OBJECT

  private slots:
    void initTestCase() {
        m_bus.start(QStringLiteral("dbus-daemon"),
                    {QStringLiteral("--session"), QStringLiteral("--nofork"),
                     QStringLiteral("--print-address=1")});
        QVERIFY2(m_bus.waitForStarted(), "dbus-daemon is not installed");
        QTRY_VERIFY(m_bus.canReadLine());
        qputenv("DBUS_SESSION_BUS_ADDRESS", m_bus.readLine().trimmed());
    }

    void cleanupTestCase() {
        m_bus.terminate();
        m_bus.waitForFinished();
        qunsetenv("DBUS_SESSION_BUS_ADDRESS");
    }

    // Only where Qt's accessibility bridge opens the bus at start anyway; the offscreen and
    // framebuffer platforms have no bridge, so the bus stays closed there.
    void opensQtsSessionConnectionOnlyWhereTheBridgeWould() {
        const QString defaultSession = QStringLiteral("qt_default_session_bus");
        for (const char* platform : {"offscreen", "minimal", "eglfs", "linuxfb", "vnc"}) {
            { SessionBusWarmUp warmUp(QString::fromLatin1(platform)); }
            QVERIFY2(!QDBusConnection(defaultSession).isConnected(), platform);
        }
        for (const char* platform : {"wayland", "wayland-egl"})
            QVERIFY2(SessionBusWarmUp::wanted(QString::fromLatin1(platform)), platform);

        { SessionBusWarmUp warmUp(QStringLiteral("xcb")); }
        const QDBusConnection opened(defaultSession);
        QVERIFY(opened.isConnected());
        // The shared connection is the one sessionBus() hands out, on the bus of this session.
        QCOMPARE(QDBusConnection::sessionBus().baseService(), opened.baseService());
        QVERIFY(opened.interface()->isServiceRegistered(opened.baseService()));
    }

  private:
    QProcess m_bus;
};

QTEST_GUILESS_MAIN(TestSessionBusWarmUp)
#include "test_linux_session_bus_warm_up.moc"
