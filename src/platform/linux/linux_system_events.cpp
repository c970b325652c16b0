/*
 * Turns D-Bus signals from logind and NetworkManager into resumed() and networkChanged(). The
 * constructor subscribes three slots on the given bus, and from then on the bus drives everything:
 * each slot filters its message and either emits or drops it. The slots keep no state between
 * messages, so one change reported by both StateChanged and PropertiesChanged can emit
 * networkChanged() twice. create() picks the bus and records whether the connection has to be
 * closed with the object.
 */
#include "platform/linux/linux_system_events.h"

#include <QDBusConnectionInterface>
#include <QDBusError>
#include <QDBusObjectPath>

#include "base/debug_log.h"

namespace {

const QString kLogin = QStringLiteral("org.freedesktop.login1");
const QString kLoginPath = QStringLiteral("/org/freedesktop/login1");
const QString kLoginManager = QStringLiteral("org.freedesktop.login1.Manager");
const QString kNetwork = QStringLiteral("org.freedesktop.NetworkManager");
const QString kNetworkPath = QStringLiteral("/org/freedesktop/NetworkManager");
const QString kProperties = QStringLiteral("org.freedesktop.DBus.Properties");

// NetworkManager's NMState and NMConnectivityState values that mean the network is fully up.
constexpr uint kConnectedGlobal = 70;
constexpr uint kConnectivityFull = 4;

}  // namespace

LinuxSystemEvents::LinuxSystemEvents(const QDBusConnection& bus, QObject* parent)
    : SystemEvents(parent), m_bus(bus) {
    // Returning early also keeps the loop below from using interface(), which is null without a
    // connection.
    if (!m_bus.isConnected()) {
        VLOG() << "system events: no system bus (" << m_bus.lastError().message()
               << "); wake-ups and network changes go unseen";
        return;
    }
    // Bound to the services' names, so only logind and NetworkManager are heard; a name that
    // has no owner yet is followed when it gets one.
    for (const QString& service : {kLogin, kNetwork}) {
        if (!m_bus.interface()->isServiceRegistered(service))
            VLOG() << "system events:" << service << "is not on the bus";
    }
    // SLOT() signatures are matched at run time against the signal's D-Bus arguments, here one
    // boolean, so renaming or retyping a slot breaks delivery without a compile error.
    m_bus.connect(kLogin, kLoginPath, kLoginManager, QStringLiteral("PrepareForSleep"), this,
                  SLOT(onPrepareForSleep(bool)));
    m_bus.connect(kNetwork, kNetworkPath, kNetwork, QStringLiteral("StateChanged"), this,
                  SLOT(onStateChanged(uint)));
    m_bus.connect(kNetwork, kNetworkPath, kProperties, QStringLiteral("PropertiesChanged"), this,
                  SLOT(onPropertiesChanged(QString, QVariantMap, QStringList)));
}

LinuxSystemEvents::~LinuxSystemEvents() {
    // Qt keeps a named connection until it is disconnected by that name. The shared system bus is
    // left open for its other users.
    if (m_private) QDBusConnection::disconnectFromBus(m_bus.name());
}

LinuxSystemEvents* LinuxSystemEvents::create(const QString& address) {
    if (address.isEmpty()) return new LinuxSystemEvents(QDBusConnection::systemBus());
    static int made = 0;
    // Qt hands back the existing connection when a name is reused, so the counter gives each
    // object its own; otherwise destroying one would cut off another.
    const QString name = QStringLiteral("vantiro-system-events-%1").arg(++made);
    auto* events = new LinuxSystemEvents(QDBusConnection::connectToBus(address, name));
    events->m_private = true;
    return events;
}

void LinuxSystemEvents::onPrepareForSleep(bool starting) {
    // logind signals twice: true before the sleep, false after waking.
    if (!starting) emit resumed();
}

void LinuxSystemEvents::onStateChanged(uint state) {
    if (state == kConnectedGlobal) emit networkChanged();
}

void LinuxSystemEvents::onPropertiesChanged(const QString& interface, const QVariantMap& changed,
                                            const QStringList&) {
    if (interface != kNetwork) return;
    // A property missing from the message gives an invalid QVariant, hence the isValid() tests
    // below.
    const QVariant connectivity = changed.value(QStringLiteral("Connectivity"));
    const QVariant primary = changed.value(QStringLiteral("PrimaryConnection"));
    // Another primary connection is a new way out, even when the state stays "connected".
    const bool up = connectivity.isValid() && connectivity.toUInt() == kConnectivityFull;
    // The path "/" means there is no primary connection, so losing the last one emits nothing.
    const bool switched =
        primary.isValid() && primary.value<QDBusObjectPath>().path() != QLatin1String("/");
    if (up || switched) emit networkChanged();
}
