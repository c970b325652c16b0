#include <xcb/xcb.h>

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryFile>
#include <QtTest>
#include <cstdlib>
#include <memory>

#include "platform/linux/linux_tray_host.h"
#include "platform/linux/xembed_tray_selection.h"
#include "support/session_bus.h"

namespace {

const QString kWatcher = QStringLiteral("org.kde.StatusNotifierWatcher");

// The StatusNotifier watcher of a desktop panel, as far as the tray host reads it.
class FakeWatcher : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.kde.StatusNotifierWatcher")
    Q_PROPERTY(bool IsStatusNotifierHostRegistered READ hostRegistered)
  public:
    bool host = false;
    bool hostRegistered() const { return host; }
    void setHost(bool on) {
        host = on;
        if (on) emit StatusNotifierHostRegistered();
    }

  signals:
    void StatusNotifierHostRegistered();
};

}  // namespace

// The Linux tray host against a session bus of the test's own, where the test plays the panel's
// watcher, and against a display of its own, where the test takes and drops the X11 tray's
// selection as a tray host does.
class TestLinuxTrayHost : public QObject {
    Q_OBJECT
    PrivateSessionBus sessionBus;
    QProcess display;
    QString address;
    QByteArray displayName;

  private slots:
    void initTestCase() {
        QVERIFY(sessionBus.start());
        address = sessionBus.address();

        // Xvfb picks a free display and writes its number on the descriptor it is given.
        display.setProcessChannelMode(QProcess::SeparateChannels);
        display.start(QStringLiteral("Xvfb"),
                      {QStringLiteral("-displayfd"), QStringLiteral("1"),
                       QStringLiteral("-nolisten"), QStringLiteral("tcp"),
                       QStringLiteral("-screen"), QStringLiteral("0"), QStringLiteral("64x64x24")});
        if (!display.waitForStarted()) return;  // the X11 case skips
        QVERIFY(display.waitForReadyRead(10000));
        displayName = ":" + display.readLine().trimmed();
        QVERIFY(displayName.size() > 1);
    }
    void cleanupTestCase() {
        display.kill();
        display.waitForFinished();
    }

    // The icon goes over D-Bus once a watcher is there, and shows once a host has registered
    // with it; the host's coming and the watcher's going are both told.
    void statusNotifierWatcherAndHost() {
        LinuxTrayHost host(QDBusConnection::connectToBus(address, QStringLiteral("client")), false);
        QSignalSpy changed(&host, &TrayHost::availableChanged);
        QVERIFY(!host.available());

        QDBusConnection panel = QDBusConnection::connectToBus(address, QStringLiteral("panel"));
        FakeWatcher watcher;
        QVERIFY(panel.registerObject(
            QStringLiteral("/StatusNotifierWatcher"), &watcher,
            QDBusConnection::ExportAllProperties | QDBusConnection::ExportAllSignals));
        QVERIFY(panel.registerService(kWatcher));
        QTest::qWait(200);  // a watcher without a host shows nothing
        QVERIFY(!host.available());
        QCOMPARE(changed.count(), 0);

        watcher.setHost(true);
        QTRY_VERIFY(host.available());
        QCOMPARE(changed.count(), 1);
        QCOMPARE(changed.last().first().toBool(), true);

        QVERIFY(panel.unregisterService(kWatcher));
        QTRY_VERIFY(!host.available());
        QCOMPARE(changed.count(), 2);

        // A watcher that comes with its host already registered counts at once.
        QVERIFY(panel.registerService(kWatcher));
        QTRY_VERIFY(host.available());
        panel.unregisterService(kWatcher);
        panel.unregisterObject(QStringLiteral("/StatusNotifierWatcher"));
        QTRY_VERIFY(!host.available());
    }

    // On X11 without a watcher, the tray is whoever owns _NET_SYSTEM_TRAY_S0; its owner's
    // coming and going (released, or its window gone with its client) are seen.
    void xembedSelectionOwner() {
        if (displayName.isEmpty()) QSKIP("no display");
        const QByteArray before = qgetenv("DISPLAY");
        qputenv("DISPLAY", displayName);
        XEmbedTraySelection selection;
        LinuxTrayHost host(QDBusConnection::connectToBus(address, QStringLiteral("x11 client")),
                           true);
        qputenv("DISPLAY", before);
        QVERIFY(!selection.owned());
        QVERIFY(!host.available());

        int screen = 0;
        xcb_connection_t* tray = xcb_connect(displayName.constData(), &screen);
        QVERIFY(!xcb_connection_has_error(tray));
        const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(tray)).data->root;
        const QByteArray name = "_NET_SYSTEM_TRAY_S0";
        xcb_intern_atom_reply_t* atom = xcb_intern_atom_reply(
            tray, xcb_intern_atom(tray, 0, uint16_t(name.size()), name.constData()), nullptr);
        QVERIFY(atom);
        const xcb_window_t window = xcb_generate_id(tray);
        xcb_create_window(tray, XCB_COPY_FROM_PARENT, window, root, 0, 0, 1, 1, 0,
                          XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, 0, nullptr);
        xcb_set_selection_owner(tray, window, atom->atom, XCB_CURRENT_TIME);
        xcb_flush(tray);
        QTRY_VERIFY(selection.owned());
        QTRY_VERIFY(host.available());

        xcb_set_selection_owner(tray, XCB_NONE, atom->atom, XCB_CURRENT_TIME);
        xcb_flush(tray);
        QTRY_VERIFY(!selection.owned());
        QTRY_VERIFY(!host.available());

        xcb_set_selection_owner(tray, window, atom->atom, XCB_CURRENT_TIME);
        xcb_flush(tray);
        QTRY_VERIFY(host.available());
        std::free(atom);
        xcb_disconnect(tray);  // the tray host ends
        QTRY_VERIFY(!host.available());
    }
};

QTEST_GUILESS_MAIN(TestLinuxTrayHost)
#include "test_linux_tray_host.moc"
