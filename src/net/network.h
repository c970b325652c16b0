#pragma once

#include <QObject>
#include <QtGlobal>
#include <functional>

#include "net/exchange.h"

namespace Network {
// Sends one exchange through the program's network stack. API calls and plain GETs go straight
// to their host, whatever the desktop's proxy setting says; only a request marked
// viaDesktopProxy (the network check) follows it, since it asks whether traffic gets out the
// way the desktop sends it. Waits while exchanges are held. `done` is skipped once `context`
// (when given) is gone.
void send(ExchangeRequest request, QObject* context,
          std::function<void(const ExchangeResult&)> done);

// How many exchanges have started in this run. An exchange starts synchronously in send() unless
// exchanges are held, so tests read this right after an action to know that nothing was sent,
// without waiting.
quint64 startedExchanges();
// Exchanges started and not yet answered.
int openExchanges();

// While held, exchanges wait, in order, instead of starting. The program holds them while its
// window draws its first frame: the first exchange sets up the TLS library, which would
// otherwise delay that frame. Releasing starts everything that waited; nothing holds by default.
void holdExchanges();
void releaseExchanges();
// Runs `start` now, or at the release when exchanges are held.
void whenReleased(std::function<void()> start);

// The limits of every exchange made after the call (tests shorten them).
ExchangeLimits defaultLimits();
void setDefaultLimits(const ExchangeLimits& limits);
}  // namespace Network
