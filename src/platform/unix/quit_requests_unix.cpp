#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <QSocketNotifier>
#include <cerrno>

#include "platform/quit_requests.h"

namespace {

int g_pipe[2] = {-1, -1};
// Every signal that asks the program to end and can be caught; SIGKILL and crashes are left to
// the core's parent-death signal and to the next start.
constexpr int kQuitSignals[] = {SIGTERM, SIGINT, SIGHUP, SIGQUIT};

// Only what is safe in a signal handler: the signal's number goes down the pipe.
void onSignal(int sig) {
    const int saved = errno;
    const unsigned char byte = static_cast<unsigned char>(sig);
    [[maybe_unused]] const ssize_t n = ::write(g_pipe[1], &byte, 1);
    errno = saved;
}

void handleWith(void (*handler)(int), bool* ok) {
    struct sigaction sa {};
    sa.sa_handler = handler;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = handler == SIG_DFL ? 0 : SA_RESTART;
    for (int sig : kQuitSignals) {
        const bool set = ::sigaction(sig, &sa, nullptr) == 0;
        if (ok) *ok = set && *ok;
    }
}

// The read end of the pipe on the event loop; gives the signals their default action back
// when it goes.
class Listener final : public QObject {
  public:
    Listener(QObject* owner, std::function<void(int)> onRequest)
        : QObject(owner), m_onRequest(std::move(onRequest)) {
        auto* notifier = new QSocketNotifier(g_pipe[0], QSocketNotifier::Read, this);
        connect(notifier, &QSocketNotifier::activated, this, &Listener::drain);
    }
    ~Listener() override { handleWith(SIG_DFL, nullptr); }

  private:
    void drain() {
        unsigned char byte = 0;
        int last = 0;
        while (::read(g_pipe[0], &byte, 1) == 1) last = byte;
        if (last != 0) m_onRequest(last);
    }
    std::function<void(int)> m_onRequest;
};

}  // namespace

bool QuitRequests::listen(QObject* owner, std::function<void(int signal)> onRequest) {
    if (g_pipe[0] < 0) {
        if (::pipe(g_pipe) != 0) return false;
        for (int fd : g_pipe) {
            ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
            ::fcntl(fd, F_SETFD, FD_CLOEXEC);
        }
    }
    new Listener(owner, std::move(onRequest));
    bool ok = true;
    handleWith(onSignal, &ok);
    return ok;
}
