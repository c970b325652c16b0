#include <gio/gio.h>
#include <unistd.h>

#include <QDir>
#include <QRandomGenerator>
#include <QTcpSocket>
#include <QtTest>

#include "config/pref_keys.h"
#include "config/preferences.h"
#include "connection/connection_controller.h"
#include "connection/core_files.h"
#include "connection/core_process.h"
#include "l10n/app_localization_delegate.h"
#include "pages/home/home_state.h"
#include "reference_service.h"
#include "support/fakes.h"
#include "support/serve_world.h"

namespace {

QString proxyMode() {
    GSettings* s = g_settings_new("org.gnome.system.proxy");
    gchar* v = g_settings_get_string(s, "mode");
    const QString out = QString::fromUtf8(v);
    g_free(v);
    g_object_unref(s);
    return out;
}

// Processes whose parent is this test: the only ones are cores, since the service runs inside it.
QList<qint64> childProcesses() {
    QList<qint64> out;
    const qint64 self = getpid();
    for (const QString& entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        bool numeric = false;
        const qint64 pid = entry.toLongLong(&numeric);
        if (!numeric) continue;
        QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
        if (!stat.open(QIODevice::ReadOnly)) continue;
        const QByteArray text = stat.readAll();
        // "pid (comm) state ppid ...": comm may hold spaces, so read after its closing bracket.
        const QList<QByteArray> rest = text.mid(text.lastIndexOf(')') + 2).split(' ');
        if (rest.size() > 1 && rest.at(0) != "Z" && rest.at(1).toLongLong() == self) out << pid;
    }
    return out;
}

bool portOpen(quint16 port) {
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, port);
    return socket.waitForConnected(500);
}

}  // namespace

// A hundred connect and disconnect taps in quick succession with the real proxy core and the
// GNOME proxy setting: whatever order the core's starts and ends complete in, no core is left
// running and the desktop's proxy agrees with the status the screen shows.
class ToggleLoadTest : public QObject {
    Q_OBJECT
    TestWorld world{131};
    std::unique_ptr<ReferenceService> service;
    QTemporaryDir dir;
    QString coreDir;

    // What the connect control does on a tap; taps during a transition are ignored.
    static void tap(HomeState& home) {
        if (home.status() == HomeState::Disconnected)
            home.startVPN();
        else if (home.status() == HomeState::Connected)
            home.stopVPN();
    }
    static bool settled(const HomeState& home) {
        return home.status() == HomeState::Connected || home.status() == HomeState::Disconnected;
    }

  private slots:
    void initTestCase() {
        qputenv("GSETTINGS_BACKEND", "memory");
        qputenv("XDG_CURRENT_DESKTOP", "GNOME");
        Platform::setSystemProxy(nullptr);
        AppLocalizationDelegate::apply({QStringLiteral("en"), QStringLiteral("US")});
        service = serveWorld(world);
        QVERIFY(service);
        coreDir = dir.filePath(QStringLiteral("core"));
        QString why;
        QVERIFY2(installCoreFiles(&why, packagedCoreAssetDirectory(), coreDir), qPrintable(why));
        QVERIFY2(childProcesses().isEmpty(), "a child process before the test started");
    }

    void hundredRapidToggles() {
        service->createAccount(QStringLiteral("t@example.com"), QStringLiteral("secret1"),
                               4102444800LL);
        auto& prefs = Preferences::instance();
        prefs.setString(PrefKeys::API_USER_EMAIL, QStringLiteral("t@example.com"));
        prefs.setString(PrefKeys::API_USER_TOKEN,
                        service->issueToken(QStringLiteral("t@example.com")));
        prefs.setInt(PrefKeys::API_USER_UID, 1);

        CoreProcess core;
        core.setCoreDirectory(coreDir);
        ConnectionController controller(&core);
        HomeState home(controller);
        QTRY_VERIFY_WITH_TIMEOUT(!home.lines().isEmpty(), 10000);
        QString lid;
        for (const Line& l : home.lines())
            if (l.online.value_or(false) && lid.isEmpty()) lid = *l.lid;
        QVERIFY(!lid.isEmpty());
        home.selectLine(lid, QStringLiteral("x"));  // connects
        QTRY_VERIFY_WITH_TIMEOUT(settled(home), 10000);

        // Taps as soon as the control takes them, sometimes after a short random pause, and now
        // and then a mode change while Connected (a restart), so that starts, stops and the
        // core's own ends overlap in many orders.
        QRandomGenerator rng(20261215);
        int taps = 0;
        int restarts = 0;
        while (taps < 100) {
            QVERIFY2(QTest::qWaitFor([&] { return settled(home); }, 15000),
                     qPrintable(QStringLiteral("stuck in status %1 after %2 taps")
                                    .arg(int(home.status()))
                                    .arg(taps)));
            if (rng.bounded(3) == 0) QTest::qWait(int(rng.bounded(40)));
            if (home.status() == HomeState::Connected && rng.bounded(8) == 0) {
                home.selectConnectionMode(home.mode() == QLatin1String("auto")
                                              ? QStringLiteral("global")
                                              : QStringLiteral("auto"));
                ++restarts;
                continue;
            }
            if (!settled(home)) continue;
            tap(home);
            ++taps;
        }
        QVERIFY(restarts > 0);

        // Whatever the last tap left, the world agrees with the screen.
        QVERIFY(QTest::qWaitFor([&] { return settled(home); }, 15000));
        if (home.status() == HomeState::Disconnected) {
            home.startVPN();
            QTRY_COMPARE_WITH_TIMEOUT(home.status(), HomeState::Connected, 15000);
        }
        QTRY_VERIFY_WITH_TIMEOUT(portOpen(10809), 5000);
        QCOMPARE(proxyMode(), QStringLiteral("manual"));
        QTRY_COMPARE_WITH_TIMEOUT(childProcesses(), QList<qint64>{core.processId()}, 5000);

        home.stopVPN();
        QTRY_COMPARE_WITH_TIMEOUT(home.status(), HomeState::Disconnected, 10000);
        QCOMPARE(proxyMode(), QStringLiteral("none"));
        QTRY_VERIFY_WITH_TIMEOUT(childProcesses().isEmpty(), 5000);
        QTRY_VERIFY_WITH_TIMEOUT(!portOpen(10809), 5000);
    }
};

QTEST_GUILESS_MAIN(ToggleLoadTest)
#include "test_toggle_load.moc"
