#pragma once

#include <QDBusConnection>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include "platform/system_events.h"

// logind's PrepareForSleep and NetworkManager's state, connectivity and primary connection,
// from the system bus. A missing bus or service changes nothing: it is noted in the debug log
// once, and a service that appears later is heard from then on.
class LinuxSystemEvents final : public SystemEvents {
    Q_OBJECT
  public:
    // Watches `bus`: the system bus in the program, a private bus in tests.
    explicit LinuxSystemEvents(const QDBusConnection& bus, QObject* parent = nullptr);
    ~LinuxSystemEvents() override;

    // The system bus's; with `address` (tests), the bus at that address.
    static LinuxSystemEvents* create(const QString& address = QString());

  private slots:
    void onPrepareForSleep(bool starting);
    void onStateChanged(uint state);
    void onPropertiesChanged(const QString& interface, const QVariantMap& changed,
                             const QStringList& invalidated);

  private:
    QDBusConnection m_bus;
    bool m_private = false;  // a connection of its own, closed with it
};
