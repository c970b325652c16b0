#pragma once

#include <QtGlobal>
#include "http/exchange_guard.h"

class QNetworkAccessManager;

namespace Network {
// The one long-lived network manager of the program. API calls and plain GETs go straight to
// their host, whatever the desktop's proxy setting says (it may point at a core that has
// ended); only the network check follows that setting, since it asks whether traffic gets out
// the way the desktop sends it.
QNetworkAccessManager& manager();
// How many exchanges the manager has started in this run. A request is created synchronously
// by the code that sends it, so tests read this right after an action to know that nothing was
// sent, without waiting.
quint64 startedExchanges();

// The limits of every exchange made after the call (tests shorten them).
ExchangeLimits defaultLimits();
void setDefaultLimits(const ExchangeLimits& limits);
}  // namespace Network
