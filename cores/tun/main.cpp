// The tunnel engine behind the launcher "zrt": zrt -D DIR run -c stdin
//
// Reads the configuration from standard input, opens the TUN device, starts the proxy engine
// (Debian's v2ray) with the configuration, routes the system's traffic into the device and
// carries it into the proxy engine until it is asked to end (SIGTERM, SIGINT, SIGHUP, SIGQUIT).
// Prints "zrt: tunnel ready" on standard output once traffic flows, and from then keeps its byte
// counts in DIR/tun-counters ("uplink N\ndownlink N\n"), rewritten at most once a second while
// they change and removed when it ends, for the client's live status.
//
// vantiro-tun --tun-fd N DIR: the same with the device already open on descriptor N, as the
// helper (vantiro-helper) starts it, without privilege: the helper owns the routes and rules. On
// any failure it prints one line on standard error, leaves no device, route or rule behind and
// exits with:
//   2 usage or configuration  3 missing right  4 device name in use
//   5 device or routes cannot be set  6 proxy engine failed  1 anything else
#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/signalfd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <iterator>
#include <string>
#include <thread>

#include "engine_config.h"
#include "event_loop.h"
#include "system.h"
#include "tunnel.h"

namespace {

enum Exit { Ok = 0, Other = 1, Usage = 2, NoRight = 3, InUse = 4, NoRoutes = 5, ProxyFailed = 6 };

int g_tun = -1;
pid_t g_proxy = -1;
bool g_routed = false;
bool g_ownRoutes = true;  // false when the helper owns the routes and rules
std::string g_countersPath;

// Replaces the counters file in one step (a new file renamed over the old), so that a reader
// sees the old counts or the new ones, never a mix. Best effort: the tunnel does not depend on it.
void writeCounters(const Tunnel::Counters& c) {
    const std::string text =
        "uplink " + std::to_string(c.up) + "\ndownlink " + std::to_string(c.down) + "\n";
    const std::string temporary = g_countersPath + ".new";
    unlink(temporary.c_str());
    const int fd =
        open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0) return;
    const bool written = write(fd, text.data(), text.size()) == ssize_t(text.size());
    close(fd);
    if (!written || rename(temporary.c_str(), g_countersPath.c_str()) != 0)
        unlink(temporary.c_str());
}

void stopProxyEngine() {
    if (g_proxy <= 0) return;
    kill(g_proxy, SIGTERM);
    for (int i = 0; i < 40; ++i) {
        if (waitpid(g_proxy, nullptr, WNOHANG) == g_proxy) {
            g_proxy = -1;
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    kill(g_proxy, SIGKILL);
    waitpid(g_proxy, nullptr, 0);
    g_proxy = -1;
}

// Undoes everything in reverse order; closing the device's descriptor removes the device and
// the routes through it.
int cleanUp(int code, const std::string& message = {}) {
    if (!g_countersPath.empty()) unlink(g_countersPath.c_str());
    if (g_routed || (g_ownRoutes && g_tun >= 0)) sys::tearDownRouting();
    if (g_tun >= 0) close(g_tun);
    g_tun = -1;
    stopProxyEngine();
    if (!message.empty()) std::fprintf(stderr, "zrt: %s\n", message.c_str());
    return code;
}

// True when a terminate request is waiting in `sigfd`.
bool terminateRequested(int sigfd, bool* proxyEnded) {
    signalfd_siginfo info{};
    bool stop = false;
    while (read(sigfd, &info, sizeof info) == sizeof info) {
        if (info.ssi_signo == SIGCHLD) {
            // One SIGCHLD may stand for several children; the proxy engine is one of them.
            pid_t pid;
            while ((pid = waitpid(-1, nullptr, WNOHANG)) > 0) {
                if (pid == g_proxy) {
                    g_proxy = -1;
                    *proxyEnded = true;
                }
            }
        } else {
            stop = true;
        }
    }
    return stop;
}

int runEngine(const std::string& dir, int givenTun) {
    const bool own = givenTun < 0;
    g_ownRoutes = own;
    std::string input((std::istreambuf_iterator<char>(std::cin)), std::istreambuf_iterator<char>());
    EngineConfig config;
    std::string error;
    if (!parseEngineConfig(input, config, error, own))
        return cleanUp(Usage, "invalid configuration: " + error);
    input.clear();

    if (own && !sys::acquireNetAdmin()) {
        return cleanUp(NoRight,
                       "the tunnel needs the CAP_NET_ADMIN right; install the tunnel engine with "
                       "its install step (it sets the file capability) or run it as root");
    }

    sigset_t mask;
    sigemptyset(&mask);
    for (int s : {SIGTERM, SIGINT, SIGHUP, SIGQUIT, SIGCHLD}) sigaddset(&mask, s);
    sigprocmask(SIG_BLOCK, &mask, nullptr);
    const int sigfd = signalfd(-1, &mask, SFD_NONBLOCK | SFD_CLOEXEC);

    bool inUse = false;
    g_tun = own ? sys::openTun(config.device, error, inUse) : givenTun;
    if (g_tun < 0) return cleanUp(inUse ? InUse : NoRoutes, error);
    // A proxy engine of the run before may still be ending (it ends with its parent).
    for (int i = 0; i < 100 && sys::portAccepts(config.socksPort); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    if (sys::portAccepts(config.socksPort)) {
        return cleanUp(ProxyFailed, "the proxy port 127.0.0.1:" + std::to_string(config.socksPort) +
                                        " is already in use");
    }
    // What a killed engine left: its rules (its device went with it).
    if (own) sys::tearDownRouting();

    g_proxy = sys::startProxyEngine(config.proxyConfig, dir, error);
    if (g_proxy < 0) return cleanUp(ProxyFailed, error);
    bool proxyEnded = false;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(15);
    while (!sys::portAccepts(config.socksPort)) {
        if (terminateRequested(sigfd, &proxyEnded)) return cleanUp(Ok);
        if (proxyEnded)
            return cleanUp(ProxyFailed, "the proxy engine did not start (see its output above)");
        if (std::chrono::steady_clock::now() > deadline) {
            return cleanUp(ProxyFailed, "the proxy engine did not open its SOCKS port in time");
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }

    g_routed = own;
    if (own && !sys::setUpRouting(config.device, config.mtu, config.mark, error))
        return cleanUp(NoRoutes, error);

    EventLoop loop;
    Tunnel tunnel(loop, g_tun, config.socksPort);
    if (!tunnel.start(error)) return cleanUp(NoRoutes, error);
    // Zeros at once: what an engine before this one left there is not this session's.
    g_countersPath = dir + "/tun-counters";
    Tunnel::Counters written;
    writeCounters(written);
    std::printf("zrt: tunnel ready on %s\n", config.device.c_str());
    std::fflush(stdout);

    auto lastSweep = std::chrono::steady_clock::now();
    for (;;) {
        loop.runOnce(1000);
        if (terminateRequested(sigfd, &proxyEnded)) return cleanUp(Ok);
        if (proxyEnded) return cleanUp(ProxyFailed, "the proxy engine ended unexpectedly");
        const auto now = std::chrono::steady_clock::now();
        if (now - lastSweep >= std::chrono::seconds(1)) {
            tunnel.sweep();
            lastSweep = now;
            if (!(tunnel.counters() == written)) {
                written = tunnel.counters();
                writeCounters(written);
            }
        }
    }
}

}  // namespace

int main(int argc, char** argv) {
    // The client's terminate request or its death ends the engine, which then cleans up.
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    signal(SIGPIPE, SIG_IGN);
    if (argc == 4 && std::strcmp(argv[1], "--tun-fd") == 0) {
        const int fd = std::atoi(argv[2]);
        const int flags = fd >= 3 ? fcntl(fd, F_GETFL) : -1;
        if (flags < 0) {
            std::fprintf(stderr, "zrt: no TUN device on descriptor %s\n", argv[2]);
            return Usage;
        }
        fcntl(fd, F_SETFL, flags | O_NONBLOCK);
        fcntl(fd, F_SETFD, FD_CLOEXEC);
        return runEngine(argv[3], fd);
    }
    if (argc != 6 || std::strcmp(argv[1], "-D") != 0 || std::strcmp(argv[3], "run") != 0 ||
        std::strcmp(argv[4], "-c") != 0 || std::strcmp(argv[5], "stdin") != 0) {
        std::fprintf(stderr, "usage: zrt -D DIR run -c stdin\n");
        return Usage;
    }
    struct stat st {};
    if (stat(argv[2], &st) != 0 || !S_ISDIR(st.st_mode)) {
        std::fprintf(stderr, "zrt: %s is not a directory\n", argv[2]);
        return Usage;
    }
    return runEngine(argv[2], -1);
}
