#pragma once

#include <QtGlobal>
#include <functional>
#include <optional>

// Bytes carried by the running core, as its own counters say: to the user's programs (down) and
// from them (up).
struct TrafficCounters {
    qint64 down = 0;
    qint64 up = 0;
    bool operator==(const TrafficCounters&) const = default;
};

// The monotonic clock of the live status, in milliseconds; tests and the screenshot tool set
// another.
namespace TrafficClock {
qint64 nowMs();
void setForTesting(std::function<qint64()> clock);  // empty restores the real one
}  // namespace TrafficClock

// Turns the core's counter readings into the session's totals and current rates. The core is
// new at each connect, so the first reading counts from zero. A reading lower than the one
// before (the core restarted) makes it the new base: nothing is added for that step and no rate
// is given, so a total never falls and a rate is never negative or made of two cores' counts.
class TrafficMeter {
  public:
    // A reading at `atMs`; none when the counters could not be read (no answer, or gone).
    void add(qint64 atMs, std::optional<TrafficCounters> counters);
    // The next reading gives totals but no rate (readings stopped for a while: the window was
    // hidden, so a rate over that gap is no current rate).
    void interrupt();
    // A new session.
    void reset();

    // Whether the latest reading came through; totals and rates are only shown then.
    bool live() const { return m_live; }
    const TrafficCounters& totals() const { return m_totals; }
    // Bytes per second over the last step, when the last two readings were consecutive.
    const std::optional<TrafficCounters>& rate() const { return m_rate; }

  private:
    TrafficCounters m_totals;
    std::optional<TrafficCounters> m_rate;
    std::optional<TrafficCounters> m_base;  // the last reading counted from
    std::optional<qint64> m_baseAt;         // when it was taken; none after a gap
    bool m_live = false;
};
