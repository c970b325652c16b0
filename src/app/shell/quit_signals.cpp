#include "app/shell/quit_signals.h"

#include <QCoreApplication>
#include <QSocketNotifier>

#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#endif

#include "base/debug_log.h"

namespace {

#ifdef Q_OS_UNIX
int g_pipe[2] = {-1, -1};
// Every signal that asks the program to end and can be caught; SIGKILL and crashes are left to
// the core's parent-death signal and to the next start.
constexpr int kQuitSignals[] = {SIGTERM, SIGINT, SIGHUP, SIGQUIT};

void onUnixSignal(int sig) {
    const int saved = errno;
    const unsigned char byte = static_cast<unsigned char>(sig);
    [[maybe_unused]] const ssize_t n = ::write(g_pipe[1], &byte, 1);
    errno = saved;
}
#endif

}  // namespace

QuitSignals::QuitSignals(std::function<void(int)> onSignal, QObject* parent)
    : QObject(parent),
      // exit(), not quit(): quit() first asks every window to close, and a signed-in frame refuses.
      m_onSignal(onSignal ? std::move(onSignal) : [](int) { QCoreApplication::exit(0); }) {}

QuitSignals::~QuitSignals() {
#ifdef Q_OS_UNIX
    if (m_notifier) {
        struct sigaction sa {};
        sa.sa_handler = SIG_DFL;
        sigemptyset(&sa.sa_mask);
        for (int sig : kQuitSignals) ::sigaction(sig, &sa, nullptr);
    }
#endif
}

bool QuitSignals::install() {
#ifdef Q_OS_UNIX
    if (m_notifier) return true;
    if (g_pipe[0] < 0) {
        if (::pipe(g_pipe) != 0) return false;
        for (int fd : g_pipe) {
            ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
            ::fcntl(fd, F_SETFD, FD_CLOEXEC);
        }
    }
    m_notifier = new QSocketNotifier(g_pipe[0], QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &QuitSignals::drain);
    struct sigaction sa {};
    sa.sa_handler = onUnixSignal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    bool ok = true;
    for (int sig : kQuitSignals) ok = ::sigaction(sig, &sa, nullptr) == 0 && ok;
    return ok;
#else
    return false;
#endif
}

void QuitSignals::drain() {
#ifdef Q_OS_UNIX
    unsigned char byte = 0;
    int last = 0;
    while (::read(g_pipe[0], &byte, 1) == 1) last = byte;
    if (last == 0) return;
    VLOG() << "signal" << last << "received; quitting";
    m_onSignal(last);
#endif
}
