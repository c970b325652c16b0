// Bulk TCP throughput through the real proxy core (zrp over v2ray, started the way the client
// starts it, with the configuration the reference service hands out for a global connect)
// against the same transfer straight over loopback. Each iteration sends one block directly,
// one through SOCKS on 10808 and one through HTTP CONNECT on 10809, in turn, so that the load
// of a shared machine falls on all three alike; the medians are compared.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QThread>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "bench_app.h"
#include "config/preferences.h"
#include "connection/core_files.h"
#include "connection/core_process.h"
#include "core_config_builder.h"
#include "platform/platform.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr const char* kSinkAddress = "127.0.0.100";
// 64 MiB, or 67,108,864 bytes. The sender and the sink both count down from this value, so they
// must share it: with a larger count on the sink's side, both ends would wait for each other.
constexpr qint64 kBlockBytes = 64ll << 20;
constexpr int kIterations = 15;

// Keeps the switch in memory and reports success, so that starting and stopping the core does not
// touch the desktop's real proxy settings.
class QuietProxy final : public SystemProxy {
  public:
    bool isEnabled() override { return on; }
    // The comma expression stores v and then returns true; returning v itself would report
    // switching off as a failure.
    bool setEnabled(bool v) override { return on = v, true; }
    bool setServer(const QString&) override { return true; }
    bool on = false;
};

// send may accept part of the data, so the loop moves on by what was taken until n reaches zero.
// MSG_NOSIGNAL makes a closed peer show up as a false result here; without it SIGPIPE would end
// the process.
bool sendAll(int fd, const char* data, size_t n) {
    while (n > 0) {
        const ssize_t w = ::send(fd, data, n, MSG_NOSIGNAL);
        if (w <= 0) return false;
        data += w;
        n -= static_cast<size_t>(w);
    }
    return true;
}

// Blocks until exactly n bytes are in. A return of 0 from recv means that the peer closed early
// and counts as a failure. Nothing past n is consumed, which the handshakes below rely on.
bool recvAll(int fd, char* data, size_t n) {
    while (n > 0) {
        const ssize_t r = ::recv(fd, data, n, 0);
        if (r <= 0) return false;
        data += r;
        n -= static_cast<size_t>(r);
    }
    return true;
}

// Reads exactly one block from every connection, then answers one byte, so the sender's clock
// stops only when the last byte has arrived (no half-close needed, which proxies treat freely).
class Sink {
  public:
    // Binds and listens before the thread starts, so a client may connect at once and wait in the
    // backlog until serve reaches accept. On failure no thread exists, and the destructor allows
    // for that.
    bool start() {
        m_fd = ::socket(AF_INET, SOCK_STREAM, 0);
        // Zeroing leaves sin_port at 0, which asks the kernel for a free port.
        sockaddr_in a{};
        a.sin_family = AF_INET;
        inet_pton(AF_INET, kSinkAddress, &a.sin_addr);
        if (::bind(m_fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(m_fd, 8) != 0)
            return false;
        // Reads back the port that the kernel picked. It is stored before the thread starts and
        // does not change afterwards.
        socklen_t len = sizeof a;
        ::getsockname(m_fd, reinterpret_cast<sockaddr*>(&a), &len);
        m_port = ntohs(a.sin_port);
        m_thread = std::thread([this] { serve(); });
        return true;
    }
    ~Sink() {
        // The flag goes up first, then shutdown wakes a blocked accept with an error, which makes
        // serve return. The descriptor is closed after the join, so the thread can't end up using
        // a number that has been given to something else.
        m_stop = true;
        ::shutdown(m_fd, SHUT_RDWR);
        if (m_thread.joinable()) m_thread.join();
        ::close(m_fd);
    }
    quint16 port() const { return m_port; }

  private:
    // Handles one connection at a time, which suits a benchmark whose transfers run one after
    // another. Two at once would make the second wait, and its time would include the first.
    void serve() {
        std::vector<char> buf(1 << 20);
        while (!m_stop) {
            const int c = ::accept(m_fd, nullptr, nullptr);
            if (c < 0) return;
            qint64 left = kBlockBytes;
            while (left > 0) {
                // Asks for no more than is left of the block, so left ends at exactly 0 on a
                // complete transfer.
                const ssize_t r = ::recv(c, buf.data(), std::min<qint64>(left, buf.size()), 0);
                if (r <= 0) break;
                left -= r;
            }
            // A connection that broke off early is closed without the answer, so transfer fails to
            // read its byte and reports a failure.
            if (left == 0) sendAll(c, "k", 1);
            ::close(c);
        }
    }
    int m_fd = -1;
    quint16 m_port = 0;
    // Atomic because the destructor writes it while the serving thread reads it.
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

// Returns a connected descriptor that the caller must close, or -1 with the socket already closed.
int connectTo(const char* address, quint16 port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    inet_pton(AF_INET, address, &a.sin_addr);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// SOCKS5 without a password: the greeting offers one method, 0, and the proxy must choose it. The
// length 3 is passed explicitly because the greeting contains a zero byte.
bool socksConnect(int fd, quint16 port) {
    char reply[10];
    if (!sendAll(fd, "\x05\x01\x00", 3) || !recvAll(fd, reply, 2) || reply[1] != 0) return false;
    // Version 5, command 1 (connect), a reserved byte and address type 1 (IPv4), followed by four
    // address bytes and two port bytes.
    unsigned char req[10] = {5, 1, 0, 1, 0, 0, 0, 0, 0, 0};
    inet_pton(AF_INET, kSinkAddress, req + 4);
    // The port goes high byte first: 40000 is 0x9C40, so it is sent as 0x9C and then 0x40.
    req[8] = port >> 8;
    req[9] = port & 0xff;
    // A reply carrying an IPv4 address is 10 bytes long, and 0 in its second byte means success.
    // Reading all 10 keeps them from being taken for the sink's answer later.
    return sendAll(fd, reinterpret_cast<char*>(req), sizeof req) && recvAll(fd, reply, 10) &&
           reply[1] == 0;
}

bool httpConnect(int fd, quint16 port) {
    const std::string target = std::string(kSinkAddress) + ':' + std::to_string(port);
    const std::string req = "CONNECT " + target + " HTTP/1.1\r\nHost: " + target + "\r\n\r\n";
    if (!sendAll(fd, req.data(), req.size())) return false;
    std::string head;
    char c;
    // Reads byte by byte so as to stop right after the blank line; a larger read could swallow
    // tunnelled data. The 4096 limit ends the loop if the blank line never comes.
    while (head.find("\r\n\r\n") == std::string::npos && head.size() < 4096) {
        if (!recvAll(fd, &c, 1)) return false;
        head += c;
    }
    // rfind with position 0 tests the prefix alone, so the text after the status code may differ
    // between proxies.
    return head.rfind("HTTP/1.1 200", 0) == 0 || head.rfind("HTTP/1.0 200", 0) == 0;
}

enum class Path { Direct, Socks, Http };

// Seconds for one block from the first byte sent to the sink's answer; negative on failure.
double transfer(Path path, quint16 sinkPort) {
    // The direct path dials the sink itself. The other two dial the core's local ports and pass
    // the sink's port in the handshake.
    const int fd = path == Path::Direct  ? connectTo(kSinkAddress, sinkPort)
                   : path == Path::Socks ? connectTo("127.0.0.1", CoreConfigBuilder::kSocksPort)
                                         : connectTo("127.0.0.1", CoreConfigBuilder::kHttpPort);
    if (fd < 0) return -1;
    const bool ready = path == Path::Direct  ? true
                       : path == Path::Socks ? socksConnect(fd, sinkPort)
                                             : httpConnect(fd, sinkPort);
    // Filled on the first call, before the clock starts, and reused by later transfers.
    static const std::vector<char> chunk(256 << 10, 'v');
    double seconds = -1;
    if (ready) {
        // The clock starts after the handshake, so the cost of connecting is left out on all three
        // paths.
        const auto start = Clock::now();
        qint64 left = kBlockBytes;
        bool ok = true;
        while (ok && left > 0) {
            // With 256 KiB chunks the 64 MiB block takes 256 rounds.
            const size_t n = std::min<qint64>(left, chunk.size());
            ok = sendAll(fd, chunk.data(), n);
            left -= n;
        }
        char ack = 0;
        if (ok && recvAll(fd, &ack, 1) && ack == 'k')
            seconds = std::chrono::duration<double>(Clock::now() - start).count();
    }
    ::close(fd);
    return seconds;
}

// Tells that something accepts on the port, not which process it is.
bool portOpen(quint16 port) {
    const int fd = connectTo("127.0.0.1", port);
    if (fd >= 0) ::close(fd);
    return fd >= 0;
}

// Durations in seconds. The three vectors grow together, so equal indexes belong to the same
// round.
struct Samples {
    std::vector<double> direct, socks, http;
};
Samples g_samples;
quint16 g_sinkPort = 0;
bool g_failed = false;

void BM_ProxyThroughput(benchmark::State& state) {
    for (auto _ : state) {
        const double d = transfer(Path::Direct, g_sinkPort);
        const double s = transfer(Path::Socks, g_sinkPort);
        const double h = transfer(Path::Http, g_sinkPort);
        // A failed transfer returns -1. The round is dropped whole, and g_failed makes main print
        // no figures at all.
        if (d <= 0 || s <= 0 || h <= 0) {
            g_failed = true;
            state.SkipWithError("a transfer failed");
            break;
        }
        g_samples.direct.push_back(d);
        g_samples.socks.push_back(s);
        g_samples.http.push_back(h);
        QCoreApplication::processEvents();  // the core's output pipes
    }
}
BENCHMARK(BM_ProxyThroughput)
    ->Iterations(kIterations)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// Takes a copy so that sorting leaves the samples in order. The input must not be empty, which
// main checks first. With 15 values it returns index 7, the true middle.
double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// Decimal megabytes: a block sent in 0.5 s gives 67,108,864 / 0.5 / 1e6, about 134 MB/s.
double mbPerSecond(double seconds) {
    return kBlockBytes / seconds / 1e6;
}

}  // namespace

int main(int argc, char** argv) {
    prepareBenchEnvironment();
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    Preferences::openAt(dir.filePath(QStringLiteral("prefs.json")));
    QString error;
    const QString coreDir = dir.filePath(QStringLiteral("core"));
    if (!installCoreFiles(&error, packagedCoreAssetDirectory(), coreDir)) {
        std::printf("proxy throughput: not measured (core files: %s)\n", qPrintable(error));
        return 1;
    }
    // The core serves fixed ports; another run's core may hold them for a while.
    QElapsedTimer waited;
    waited.start();
    while ((portOpen(CoreConfigBuilder::kHttpPort) || portOpen(CoreConfigBuilder::kSocksPort)) &&
           waited.elapsed() < 120000)
        QThread::msleep(500);
    // Asks again because the loop above also ends when its two minutes run out.
    if (portOpen(CoreConfigBuilder::kHttpPort) || portOpen(CoreConfigBuilder::kSocksPort)) {
        std::printf("proxy throughput: not measured (ports 10808/10809 stay in use)\n");
        return 1;
    }

    Sink sink;
    if (!sink.start()) {
        std::printf("proxy throughput: not measured (cannot listen on %s)\n", kSinkAddress);
        return 1;
    }
    g_sinkPort = sink.port();

    // Declared before the core so that it outlives it; Platform holds a plain pointer to it until
    // main clears that near the end.
    QuietProxy systemProxy;
    Platform::setSystemProxy(&systemProxy);
    CoreProcess core;
    core.setCoreDirectory(coreDir);
    CoreConfigBuilder::Request request;
    request.mode = QStringLiteral("global");
    bool started = false;
    bool answered = false;
    QObject::connect(&core, &CoreProcess::started, [&] { started = answered = true; });
    QObject::connect(&core, &CoreProcess::failedToStart, [&](const QString& e) {
        answered = true;
        error = e;
    });
    core.start(QString::fromUtf8(CoreConfigBuilder::build(request)));
    QElapsedTimer t;
    t.start();
    // The started signal alone is not enough, since the ports may open a little later. Pumping
    // events here lets the core's signals arrive.
    while ((!answered || !portOpen(CoreConfigBuilder::kSocksPort) ||
            !portOpen(CoreConfigBuilder::kHttpPort)) &&
           t.elapsed() < 30000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 100);

    int status = 0;
    if (!started || !portOpen(CoreConfigBuilder::kSocksPort)) {
        std::printf("proxy throughput: not measured (core did not start: %s)\n", qPrintable(error));
        status = 1;
    } else {
        benchmark::Initialize(&argc, argv);
        benchmark::RunSpecifiedBenchmarks();
        benchmark::Shutdown();
        const Samples& s = g_samples;
        if (g_failed || s.direct.empty()) {
            std::printf("proxy throughput: not measured (a transfer failed)\n");
            status = 1;
        } else {
            const double d = median(s.direct), so = median(s.socks), h = median(s.http);
            std::printf("\n%zu rounds of %lld MiB each; medians:\n", s.direct.size(),
                        kBlockBytes >> 20);
            // The block is the same size on each path, so the throughput ratio is the inverse of
            // the time ratio: 0.1 s direct against 0.2 s through SOCKS prints 0.50x.
            std::printf("proxy_socks / direct throughput = %.2fx (%.0f MB/s vs %.0f MB/s)\n",
                        d / so, mbPerSecond(so), mbPerSecond(d));
            std::printf("proxy_http / direct throughput = %.2fx (%.0f MB/s vs %.0f MB/s)\n", d / h,
                        mbPerSecond(h), mbPerSecond(d));
        }
    }
    core.stop();
    core.restoreSystemProxy();
    // The core ends asynchronously, so events are pumped for up to ten seconds until it is gone.
    t.restart();
    while (core.isRunning() && t.elapsed() < 10000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 100);
    Platform::setSystemProxy(nullptr);
    return status;
}
