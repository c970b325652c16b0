/*
 * Tracks whether a tray icon has somewhere to appear and emits availableChanged() when that flips.
 * Two sources feed it: the StatusNotifier watcher on D-Bus, queried by read(), and on X11 the
 * owner of the XEmbed tray selection. Both end in update(), the one place that changes
 * m_available. The constructor reads synchronously, later readings are asynchronous.
 */
#include "platform/linux/linux_tray_host.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusServiceWatcher>
#include <QDBusVariant>
#include <QGuiApplication>

#include "base/debug_log.h"
#include "platform/linux/xembed_tray_selection.h"
#include "platform/platform.h"

namespace {
const QString WATCHER = QStringLiteral("org.kde.StatusNotifierWatcher");
const QString WATCHER_PATH = QStringLiteral("/StatusNotifierWatcher");
}  // namespace

LinuxTrayHost::LinuxTrayHost(const QDBusConnection& bus, bool x11, QObject* parent)
    : TrayHost(parent), m_bus(bus) {
    if (m_bus.isConnected()) {
        auto* names =
            new QDBusServiceWatcher(WATCHER, m_bus, QDBusServiceWatcher::WatchForOwnerChange, this);
        // The signal's arguments are dropped, as readWatcher() takes none and looks the name up
        // afresh.
        connect(names, &QDBusServiceWatcher::serviceOwnerChanged, this,
                &LinuxTrayHost::readWatcher);
        // Hosts come and go without the watcher changing owner, so these signals are needed as
        // well.
        for (const char* signal :
             {"StatusNotifierHostRegistered", "StatusNotifierHostUnregistered"})
            m_bus.connect(WATCHER, WATCHER_PATH, WATCHER, QLatin1String(signal), this,
                          SLOT(readWatcher()));
    }
    if (x11) {
        m_xembed = new XEmbedTraySelection(this);
        connect(m_xembed, &XEmbedTraySelection::ownedChanged, this, &LinuxTrayHost::update);
    }
    // Comes last because update() consults m_xembed when there is no watcher.
    read(true);
}

void LinuxTrayHost::readWatcher() {
    read(false);
}

void LinuxTrayHost::read(bool wait) {
    // Raised even when no watcher is found, so a reply still under way from an earlier call no
    // longer matches m_reading and is ignored.
    const quint64 reading = ++m_reading;
    m_watcher = m_bus.isConnected() && m_bus.interface()->isServiceRegistered(WATCHER);
    if (!m_watcher) {
        m_sniHost = false;
        update();
        return;
    }
    QDBusMessage get = QDBusMessage::createMethodCall(
        WATCHER, WATCHER_PATH, QStringLiteral("org.freedesktop.DBus.Properties"),
        QStringLiteral("Get"));
    get << WATCHER << QStringLiteral("IsStatusNotifierHostRegistered");
    const auto take = [this](const QDBusMessage& reply) {
        // An error, a timeout or an empty reply counts as no host. Get wraps the property in a
        // D-Bus variant, hence the double unwrapping.
        m_sniHost = reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty() &&
                    reply.arguments().first().value<QDBusVariant>().variant().toBool();
        update();
    };
    // The first reading answers before anyone asks; later ones keep the last answer meanwhile.
    if (wait) {
        take(m_bus.call(get, QDBus::Block, 1000));
        return;
    }
    auto* answer = new QDBusPendingCallWatcher(m_bus.asyncCall(get, 2000), this);
    connect(answer, &QDBusPendingCallWatcher::finished, this,
            [this, reading, take](QDBusPendingCallWatcher* call) {
                call->deleteLater();
                if (reading == m_reading) take(call->reply());  // else a later change is read
            });
    // m_watcher may have just changed, which alone can switch the source that counts.
    update();
}

void LinuxTrayHost::update() {
    // Qt picks the D-Bus icon whenever the watcher is there, so then only its host counts.
    const bool now = m_watcher ? m_sniHost : (m_xembed && m_xembed->owned());
    if (now == m_available) return;
    m_available = now;
    VLOG() << "tray host" << (now ? "there" : "gone") << (m_watcher ? "(D-Bus)" : "(X11)");
    emit availableChanged(now);
}

namespace PlatformDefaults {
TrayHost* trayHost() {
    // Built on the first call, which has to come after the QGuiApplication exists, as
    // platformName() names the loaded platform only then.
    static TrayHost* const s = new LinuxTrayHost(
        QDBusConnection::sessionBus(), QGuiApplication::platformName() == QLatin1String("xcb"));
    return s;  // for the whole run
}
}  // namespace PlatformDefaults
