/*
 * Subtracts successive cumulative readings to grow the totals and derive a rate, timed by a clock
 * that tests can replace.
 */
#include "connection/traffic_meter.h"

#include <QElapsedTimer>

namespace {

std::function<qint64()>& installedClock() {
    static std::function<qint64()> clock;
    return clock;
}

}  // namespace

qint64 TrafficClock::nowMs() {
    if (const auto& clock = installedClock()) return clock();
    static QElapsedTimer since = [] {
        QElapsedTimer t;
        t.start();
        return t;
    }();
    return since.elapsed();
}

void TrafficClock::setForTesting(std::function<qint64()> clock) {
    installedClock() = std::move(clock);
}

void TrafficMeter::add(qint64 atMs, std::optional<TrafficCounters> counters) {
    m_rate.reset();
    m_live = counters.has_value();
    if (!counters || counters->down < 0 || counters->up < 0) {
        m_live = false;
        // m_base stays, so bytes carried during the gap still reach the totals at the next good
        // reading, which gives no rate.
        m_baseAt.reset();
        return;
    }
    const TrafficCounters base = m_base.value_or(TrafficCounters{});
    const bool backwards = counters->down < base.down || counters->up < base.up;
    if (!backwards) {
        const TrafficCounters step{counters->down - base.down, counters->up - base.up};
        m_totals.down += step.down;
        m_totals.up += step.up;
        if (m_baseAt && atMs > *m_baseAt) {
            const qint64 ms = atMs - *m_baseAt;
            // 3000 bytes in 1500 ms give 3000 * 1000 / 1500 = 2000 bytes per second; the atMs test
            // above keeps the divisor positive.
            m_rate = TrafficCounters{step.down * 1000 / ms, step.up * 1000 / ms};
        }
    }
    m_base = counters;
    m_baseAt = atMs;
}

void TrafficMeter::interrupt() {
    m_baseAt.reset();
}

void TrafficMeter::reset() {
    *this = TrafficMeter();
}
