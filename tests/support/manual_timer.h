#pragma once

#include <QPointer>

#include "base/second_timer.h"

// A one-second timer that ends its second only when the test fires it.
class ManualSecondTimer : public SecondTimer {
  public:
    using SecondTimer::SecondTimer;
    void start() override {
        m_active = true;
        ++starts;
    }
    void stop() override { m_active = false; }
    bool isActive() const override { return m_active; }
    // Ends the running second; false when the timer is not running.
    bool fire() {
        if (!m_active) return false;
        m_active = false;
        emit timeout();
        return true;
    }
    int starts = 0;

  private:
    bool m_active = false;
};

// While alive, every SecondTimer made is a ManualSecondTimer; `last` is the newest.
class ManualTimers {
  public:
    ManualTimers() {
        SecondTimer::setFactory([this](QObject* parent) {
            last = new ManualSecondTimer(parent);
            return last.data();
        });
    }
    ~ManualTimers() { SecondTimer::setFactory({}); }
    ManualTimers(const ManualTimers&) = delete;
    ManualTimers& operator=(const ManualTimers&) = delete;

    QPointer<ManualSecondTimer> last;
};
