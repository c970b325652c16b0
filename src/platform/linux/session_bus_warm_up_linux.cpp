#include <QDBusConnection>

#include "platform/session_bus_warm_up.h"

bool SessionBusWarmUp::wanted(const QString& platformName) {
    return platformName == QLatin1String("xcb") ||
           platformName.startsWith(QLatin1String("wayland"));
}

SessionBusWarmUp::SessionBusWarmUp(const QString& platformName) {
    if (!wanted(platformName)) return;
    // Qt keeps the default session connection open for the rest of the process.
    m_thread = std::thread([] { QDBusConnection::sessionBus(); });
}
