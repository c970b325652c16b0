#include "app/shell/quit_signals.h"

#include <QCoreApplication>

#include "base/debug_log.h"
#include "platform/quit_requests.h"

QuitSignals::QuitSignals(std::function<void(int)> onSignal, QObject* parent)
    : QObject(parent),
      // exit(), not quit(): quit() first asks every window to close, and a signed-in frame refuses.
      m_onSignal(onSignal ? std::move(onSignal) : [](int) { QCoreApplication::exit(0); }) {}

bool QuitSignals::install() {
    if (m_listening) return true;
    m_listening = QuitRequests::listen(this, [this](int signal) {
        VLOG() << "signal" << signal << "received; quitting";
        m_onSignal(signal);
    });
    return m_listening;
}
