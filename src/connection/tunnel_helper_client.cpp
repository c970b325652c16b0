/*
 * Sends the kill switch and state requests of the privileged helper over D-Bus and turns its
 * replies and signals into plain structs. m_bus decides the path: it is set once at construction,
 * only for a connected bus, and while it is empty each request is answered as unavailable without
 * touching D-Bus. The methods with a callback deliver their answer later through the event loop,
 * while setKillSwitchNow and available block the caller. Maps from State replies and StateChanged
 * signals go through the same State::fromMap.
 */
#include "connection/tunnel_helper_client.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QPointer>

#include "base/debug_log.h"

namespace {

// polkit may ask the user for a password; the answer can take that long.
constexpr int kCallTimeoutMs = 120000;

QDBusMessage call(const QString& method) {
    return QDBusMessage::createMethodCall(TunnelHelperClient::kService, TunnelHelperClient::kPath,
                                          TunnelHelperClient::kInterface, method);
}

}  // namespace

// Missing keys give defaults rather than an error: an empty map yields an empty tunnel, a disarmed
// switch and owner 0. Because blocking() needs the exact word "down", such a state does not count
// as blocking.
TunnelHelperClient::State TunnelHelperClient::State::fromMap(const QVariantMap& map) {
    State s;
    s.tunnel = map.value(QStringLiteral("tunnel")).toString();
    s.killSwitchArmed = map.value(QStringLiteral("kill_switch")).toString() == "armed";
    s.allowLan = map.value(QStringLiteral("allow_lan")).toBool();
    s.ownerUid = map.value(QStringLiteral("owner_uid")).toUInt();
    return s;
}

TunnelHelperClient::TunnelHelperClient(QObject* parent)
    : TunnelHelperClient(QDBusConnection::systemBus(), parent) {}

TunnelHelperClient::TunnelHelperClient(const QDBusConnection& bus, QObject* parent)
    : QObject(parent) {
    if (bus.isConnected()) m_bus = bus;
    listen();
}

TunnelHelperClient::TunnelHelperClient(NoBus, QObject* parent) : QObject(parent) {}

void TunnelHelperClient::listen() {
    if (!m_bus) return;
    m_bus->connect(kService, kPath, kInterface, QStringLiteral("StateChanged"), this,
                   SLOT(onStateChanged(QVariantMap)));
}

void TunnelHelperClient::onStateChanged(const QVariantMap& map) {
    emit stateChanged(State::fromMap(map));
}

bool TunnelHelperClient::available() {
    if (!m_bus) return false;
    QDBusConnectionInterface* bus = m_bus->interface();
    if (!bus) return false;
    if (bus->isServiceRegistered(kService).value()) return true;
    const QStringList activatable = bus->activatableServiceNames().value();
    return activatable.contains(kService);
}

void TunnelHelperClient::setKillSwitch(bool armed, bool allowLan, QObject* context,
                                       std::function<void(Result)> done) {
    if (!m_bus) {
        // Queued so that done does not run before setKillSwitch has returned, the same order a
        // caller sees with a real reply; if context is destroyed first, the call is dropped.
        QMetaObject::invokeMethod(
            context,
            [done] {
                done({unavailableError(), {}});
            },
            Qt::QueuedConnection);
        return;
    }
    QDBusMessage m = call(QStringLiteral("SetKillSwitch"));
    m << armed << allowLan;
    // The watcher is a child of context, so destroying context also ends the wait and done is not
    // called; the request already sent is not taken back.
    auto* watcher = new QDBusPendingCallWatcher(m_bus->asyncCall(m, kCallTimeoutMs), context);
    connect(watcher, &QDBusPendingCallWatcher::finished, context,
            [done](QDBusPendingCallWatcher* w) {
                // The watcher is still emitting finished here, so it may only be deleted once
                // control is back in the event loop.
                w->deleteLater();
                const QDBusPendingReply<> reply = *w;
                if (reply.isError()) return done({reply.error().name(), reply.error().message()});
                done({});
            });
}

TunnelHelperClient::Result TunnelHelperClient::setKillSwitchNow(bool armed, bool allowLan,
                                                                int timeoutMs) {
    if (!m_bus) return {unavailableError(), {}};
    QDBusMessage m = call(QStringLiteral("SetKillSwitch"));
    m << armed << allowLan;
    // Block handles no events while it waits, so queued callbacks stay pending; a time-out comes
    // back as an ErrorMessage too.
    const QDBusMessage reply = m_bus->call(m, QDBus::Block, timeoutMs);
    if (reply.type() == QDBusMessage::ErrorMessage)
        return {reply.errorName(), reply.errorMessage()};
    return {};
}

void TunnelHelperClient::state(QObject* context, std::function<void(std::optional<State>)> done) {
    // Asking an absent helper would start nothing and only wait: answer at once.
    if (!available()) {
        QMetaObject::invokeMethod(
            context, [done] { done(std::nullopt); }, Qt::QueuedConnection);
        return;
    }
    auto* watcher =
        new QDBusPendingCallWatcher(m_bus->asyncCall(call(QStringLiteral("State"))), context);
    connect(watcher, &QDBusPendingCallWatcher::finished, context,
            [done](QDBusPendingCallWatcher* w) {
                w->deleteLater();
                const QDBusPendingReply<QVariantMap> reply = *w;
                if (reply.isError()) {
                    VLOG() << "tunnel helper: no state:" << reply.error().name();
                    return done(std::nullopt);
                }
                done(State::fromMap(reply.value()));
            });
}
