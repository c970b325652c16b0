/*
 * Hands out the one-second countdown: create() asks the factory kept by setFactory(), and with
 * none set builds a timer on QTimer whose timeout is passed on as the base class's own signal.
 */
#include "base/second_timer.h"

#include <QTimer>

namespace {

class RealSecondTimer final : public SecondTimer {
  public:
    explicit RealSecondTimer(QObject* parent) : SecondTimer(parent) {
        m_timer.setSingleShot(true);
        m_timer.setInterval(1000);
        m_timer.setTimerType(Qt::PreciseTimer);
        connect(&m_timer, &QTimer::timeout, this, &SecondTimer::timeout);
    }
    void start() override { m_timer.start(); }
    void stop() override { m_timer.stop(); }
    bool isActive() const override { return m_timer.isActive(); }

  private:
    QTimer m_timer;
};

// Built on first use, so the order of static initialisation does not matter.
SecondTimer::Factory& installed() {
    static SecondTimer::Factory factory;
    return factory;
}

}  // namespace

SecondTimer* SecondTimer::create(QObject* parent) {
    if (const Factory& f = installed()) return f(parent);
    return new RealSecondTimer(parent);
}

void SecondTimer::setFactory(Factory factory) {
    installed() = std::move(factory);
}
