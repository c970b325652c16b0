#pragma once

#include <QtGlobal>
#include <functional>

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

// While held, API exchanges wait, in order, instead of starting. The program holds them while
// its window draws its first frame: the first exchange loads and sets up the TLS library, which
// would otherwise delay that frame. Releasing starts everything that waited; nothing holds by
// default.
void holdExchanges();
void releaseExchanges();
// Runs `start` now, or at the release when exchanges are held.
void whenReleased(std::function<void()> start);

// The limits of every exchange made after the call (tests shorten them).
ExchangeLimits defaultLimits();
void setDefaultLimits(const ExchangeLimits& limits);
}  // namespace Network
