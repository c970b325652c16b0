#pragma once

#include <QTimer>
#include <QtTest>

#include "net/network.h"

// Runs everything already posted to the event loop: a reaction queued before this call has
// happened once it returns.
inline bool drainPostedEvents(int timeoutMs = 5000) {
    bool reached = false;
    QTimer::singleShot(0, [&reached] { reached = true; });
    return QTest::qWaitFor([&] { return reached; }, timeoutMs);
}

// The program's exchanges from the moment it is made. started() read right after an action is
// exact (requests are created synchronously), so "nothing was sent" needs no waiting; settle()
// waits for the answers that would have to arrive before a "nothing changed" check.
class NetworkWatch {
  public:
    NetworkWatch() : m_base(Network::startedExchanges()) {}

    int started() const { return int(Network::startedExchanges() - m_base); }

    // Every exchange still open has finished, and its handlers and what they queued have run.
    bool settle(int timeoutMs = 15000) const {
        const bool done = QTest::qWaitFor([] { return Network::openExchanges() == 0; }, timeoutMs);
        return done && drainPostedEvents();
    }

  private:
    quint64 m_base;
};
