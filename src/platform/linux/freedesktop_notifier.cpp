/*
 * Sends desktop notices over D-Bus without waiting for the reply. The bus is opened by the first
 * notify(), and m_shown keeps the id returned for each tag, so that a later notice of the same tag
 * replaces the earlier one. A missing bus and an error reply share m_noted, which keeps repeated
 * failures out of the log.
 */
#include "platform/linux/freedesktop_notifier.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QStringList>
#include <QVariantMap>
#include <utility>

#include "base/debug_log.h"

namespace {

const QString kService = QStringLiteral("org.freedesktop.Notifications");
const QString kPath = QStringLiteral("/org/freedesktop/Notifications");
const QString kAppId = QStringLiteral("com.vantiro.Vantiro");
constexpr int kCallTimeoutMs = 5000;

}  // namespace

FreedesktopNotifier::FreedesktopNotifier(QString address, QObject* parent)
    : QObject(parent), m_address(std::move(address)) {}

FreedesktopNotifier::~FreedesktopNotifier() {
    // Only a connection made for a given address is closed; the session bus is shared by the whole
    // process.
    if (m_bus && !m_address.isEmpty()) QDBusConnection::disconnectFromBus(m_bus->name());
}

QDBusConnection& FreedesktopNotifier::bus() {
    if (!m_bus) {
        if (m_address.isEmpty()) {
            m_bus = QDBusConnection::sessionBus();
        } else {
            // connectToBus() returns the existing connection for a name already in use, so the
            // number gives each notifier its own.
            static int made = 0;
            m_bus = QDBusConnection::connectToBus(
                m_address, QStringLiteral("vantiro-notifier-%1").arg(++made));
        }
    }
    return *m_bus;
}

void FreedesktopNotifier::notify(const QString& tag, const QString& summary, const QString& body) {
    QDBusConnection& b = bus();
    if (!b.isConnected()) {
        if (!std::exchange(m_noted, true)) VLOG() << "notifications: no session bus";
        return;
    }
    // The second argument is the id of the notice to replace; 0, for a tag without one, asks for a
    // new notice.
    QDBusMessage call =
        QDBusMessage::createMethodCall(kService, kPath, kService, QStringLiteral("Notify"));
    // The desktop-entry hint lets the desktop group the notices under the program.
    call << QStringLiteral("Vantiro VPN") << m_shown.value(tag, 0u) << kAppId << summary << body
         << QStringList() << QVariantMap{{QStringLiteral("desktop-entry"), kAppId}}
         << qint32(kExpireMs);
    auto* watcher = new QDBusPendingCallWatcher(b.asyncCall(call, kCallTimeoutMs), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [this, tag](QDBusPendingCallWatcher* w) {
                // Deleted later because the watcher is still emitting its signal here.
                w->deleteLater();
                const QDBusPendingReply<uint> reply = *w;
                if (reply.isError()) {
                    if (!std::exchange(m_noted, true))
                        VLOG() << "notifications: not shown:" << reply.error().name();
                    return;
                }
                m_shown.insert(tag, reply.value());
            });
}
