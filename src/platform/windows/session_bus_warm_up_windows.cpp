#include "platform/session_bus_warm_up.h"

// No session bus here.
bool SessionBusWarmUp::wanted(const QString&) {
    return false;
}

SessionBusWarmUp::SessionBusWarmUp(const QString&) {}
