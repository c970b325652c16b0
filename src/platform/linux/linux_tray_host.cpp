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
        connect(names, &QDBusServiceWatcher::serviceOwnerChanged, this,
                &LinuxTrayHost::readWatcher);
        for (const char* signal :
             {"StatusNotifierHostRegistered", "StatusNotifierHostUnregistered"})
            m_bus.connect(WATCHER, WATCHER_PATH, WATCHER, QLatin1String(signal), this,
                          SLOT(readWatcher()));
    }
    if (x11) {
        m_xembed = new XEmbedTraySelection(this);
        connect(m_xembed, &XEmbedTraySelection::ownedChanged, this, &LinuxTrayHost::update);
    }
    readWatcher();
}

void LinuxTrayHost::readWatcher() {
    m_watcher = m_bus.isConnected() && m_bus.interface()->isServiceRegistered(WATCHER);
    // Until the watcher says otherwise, its host is not there.
    m_sniHost = false;
    const quint64 reading = ++m_reading;
    if (m_watcher) {
        QDBusMessage get = QDBusMessage::createMethodCall(
            WATCHER, WATCHER_PATH, QStringLiteral("org.freedesktop.DBus.Properties"),
            QStringLiteral("Get"));
        get << WATCHER << QStringLiteral("IsStatusNotifierHostRegistered");
        auto* answer = new QDBusPendingCallWatcher(m_bus.asyncCall(get, 2000), this);
        connect(answer, &QDBusPendingCallWatcher::finished, this,
                [this, reading](QDBusPendingCallWatcher* call) {
                    call->deleteLater();
                    if (reading != m_reading) return;  // a later change is being read
                    const QDBusMessage reply = call->reply();
                    if (reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty())
                        m_sniHost =
                            reply.arguments().first().value<QDBusVariant>().variant().toBool();
                    update();
                });
    }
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
    static TrayHost* const s = new LinuxTrayHost(
        QDBusConnection::sessionBus(), QGuiApplication::platformName() == QLatin1String("xcb"));
    return s;  // for the whole run
}
}  // namespace PlatformDefaults
