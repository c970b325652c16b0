#pragma once

#include <QDBusConnection>
#include <QHash>
#include <QObject>
#include <QString>
#include <optional>

#include "platform/platform.h"

// org.freedesktop.Notifications.Notify on the session bus, sent without waiting. The id the
// service answers is kept per tag, so the next notice of that tag replaces the one shown. No
// bus or no service: nothing shows, noted once in the debug log.
class FreedesktopNotifier final : public QObject, public DesktopNotifier {
    Q_OBJECT
  public:
    static constexpr int kExpireMs = 8000;

    // The session bus, opened at the first notice; with `address` (tests), the bus there.
    explicit FreedesktopNotifier(QString address = QString(), QObject* parent = nullptr);
    ~FreedesktopNotifier() override;

    void notify(const QString& tag, const QString& summary, const QString& body) override;

  private:
    QDBusConnection& bus();

    QString m_address;
    std::optional<QDBusConnection> m_bus;
    QHash<QString, uint> m_shown;  // tag -> the service's id of the notice on show
    bool m_noted = false;
};
