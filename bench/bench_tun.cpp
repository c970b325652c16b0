// Throughput and connection set-up through the tunnel core, against the same transfers over
// the bare namespace link and through the proxy engine's SOCKS port alone (the line without the
// tunnel), plus the engine's resident memory. Each round measures every path in rotating order,
// so that the load of a shared machine falls on all of them alike. The tunnel comes up as the
// product brings it up: zrt run as a local user hands the configuration to the real helper on a
// private system bus (polkitd deciding), which starts the engine as its own user with the device
// (HelperBus). `--direct` runs the engine beside zrt as root instead, the development path.
// Needs root (it makes its own network namespaces); says so and ends otherwise.
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "core_config_builder.h"
#include "support/helper_bus.h"
#include "support/netns_lab.h"

namespace {

constexpr int kBulkRounds = 4;
constexpr int kSetUpRounds = 40;
enum Path { Bare, Socks, Tunnel, PathCount };
constexpr std::array<const char*, PathCount> kPathNames{"bare link", "socks only", "tunnel"};

NetnsLab* g_lab = nullptr;
std::array<std::vector<double>, PathCount> g_bulk, g_setUp;  // seconds

// curl inside the client namespace; gives the -w figures, or nothing when it failed.
std::vector<double> curlTimes(Path path, int port, const char* file, const char* what) {
    const QString host =
        path == Bare ? QLatin1String(NetnsLab::kLinkRemote) : QLatin1String(NetnsLab::kTarget);
    QStringList args{"curl", "-sS", "-o", "/dev/null", "-w", QString::fromLatin1(what)};
    args << "--noproxy"
         << "*";
    if (path == Socks)
        args << "--socks5"
             << "127.0.0.1:10808";
    // Bound to the veth (SO_BINDTODEVICE), the bare transfer finds no route in the tunnel's table
    // and takes the link itself, while the tunnel stays up for the other paths.
    if (path == Bare) args << "--interface" << g_lab->clientLink();
    args << QStringLiteral("http://%1:%2/%3").arg(host).arg(port).arg(QLatin1String(file));
    const auto r = g_lab->inClient(args, 120000);
    std::vector<double> out;
    if (r.code != 0) {
        std::fprintf(stderr, "curl failed: %s\n", r.err.constData());
        return out;
    }
    for (const QByteArray& v : r.out.split(' ')) out.push_back(v.toDouble());
    return out;
}

void BM_Rounds(benchmark::State& state) {
    int round = 0;
    for (auto _ : state) {
        double total = 0;
        for (int i = 0; i < PathCount; ++i) {
            const auto path = Path((round + i) % PathCount);
            if (round < kBulkRounds) {
                const auto t =
                    curlTimes(path, NetnsLab::kBulkPort, "bulk", "%{time_total} %{size_download}");
                if (t.size() != 2 || t[1] != double(NetnsLab::kBulkBytes))
                    return state.SkipWithError("transfer failed");
                g_bulk[path].push_back(t[0]);
                total += t[0];
            }
            // Connect to first byte of a small answer: what a program waits before data flows.
            const auto t =
                curlTimes(path, NetnsLab::kWebPort, "hello.txt", "%{time_starttransfer}");
            if (t.size() != 1) return state.SkipWithError("request failed");
            g_setUp[path].push_back(t[0]);
            total += t[0];
        }
        state.SetIterationTime(total);
        ++round;
    }
}

double median(std::vector<double> v) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

long rssKiB(qint64 pid) {
    QFile f(QStringLiteral("/proc/%1/status").arg(pid));
    if (!f.open(QIODevice::ReadOnly)) return -1;
    for (const QByteArray& line : f.readAll().split('\n')) {
        if (line.startsWith("VmRSS:")) return line.mid(6).trimmed().split(' ').first().toLong();
    }
    return -1;
}

qint64 childOf(qint64 pid) {
    QFile f(QStringLiteral("/proc/%1/task/%1/children").arg(pid));
    if (!f.open(QIODevice::ReadOnly)) return -1;
    const QByteArray text = f.readAll().trimmed();
    return text.isEmpty() ? -1 : text.split(' ').first().toLongLong();
}

}  // namespace

BENCHMARK(BM_Rounds)->Iterations(kSetUpRounds)->UseManualTime()->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    bool direct = false;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--direct") != 0) continue;
        direct = true;
        for (int j = i; j + 1 < argc; ++j) argv[j] = argv[j + 1];
        --argc;
        break;
    }
    NetnsLab lab(QStringLiteral("bench"));
    if (!lab.setUp()) {
        std::printf("bench_tun: not measured: %s\n", qPrintable(lab.why()));
        return 0;
    }
    if (!lab.startBulkServer()) return 1;
    g_lab = &lab;
    std::unique_ptr<HelperBus> helper;
    if (!direct) {
        helper =
            std::make_unique<HelperBus>(lab, QStringLiteral("bench"), HelperBus::Authority::Polkit);
        if (!helper->setUp() || !helper->startHelper()) {
            std::printf("bench_tun: not measured: no helper: %s\n", qPrintable(helper->why()));
            return 0;
        }
    }

    CoreConfigBuilder::Request request;
    request.mode = QStringLiteral("global");
    request.interfaces = QStringLiteral("tun");
    request.exit = lab.lineExit();
    const QStringList zrt{lab.coreDir() + "/zrt", "-D", lab.coreDir(), "run", "-c", "stdin"};
    auto core = lab.clientProcess(direct ? zrt : helper->asUser(helper->allowedUser(), zrt));
    QElapsedTimer upTimer;
    upTimer.start();
    core->start();
    core->write(CoreConfigBuilder::build(request) + '\n');
    core->closeWriteChannel();
    QByteArray out;
    while (!out.contains("zrt: tunnel ready") && core->waitForReadyRead(20000))
        out += core->readAllStandardOutput();
    if (!out.contains("zrt: tunnel ready")) {
        std::fprintf(stderr, "the tunnel core did not come up\n");
        return 1;
    }
    const double upMs = double(upTimer.nsecsElapsed()) / 1e6;
    // Run directly, zrt becomes the engine; through the helper the engine runs as its own user.
    const qint64 engine = direct ? core->processId() : helper->enginePid();
    std::printf("tunnel: %s, up %.0f ms after zrt started\n",
                direct ? "engine beside zrt, as root" : "through the helper, zrt as a local user",
                upMs);
    const long idleRss = rssKiB(engine);

    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    const long busyRss = rssKiB(engine);
    const long proxyRss = rssKiB(childOf(engine));
    core->terminate();
    core->waitForFinished(10000);

    const double mib = double(NetnsLab::kBulkBytes) / (1 << 20);
    std::printf("\nbulk TCP, %.0f MiB, median of %d:", mib, kBulkRounds);
    for (int p = 0; p < PathCount; ++p)
        std::printf(" %s %.0f MiB/s%s", kPathNames[p], mib / median(g_bulk[p]),
                    p + 1 < PathCount ? "," : "\n");
    std::printf("set-up to first byte, median of %d:", kSetUpRounds);
    for (int p = 0; p < PathCount; ++p)
        std::printf(" %s %.0f us%s", kPathNames[p], 1e6 * median(g_setUp[p]),
                    p + 1 < PathCount ? "," : "\n");
    auto ratio = [](const char* label, const std::vector<double>& f, const std::vector<double>& b) {
        std::printf("%s = %.2fx (%.0f us vs %.0f us wall)\n", label, median(f) / median(b),
                    1e6 * median(f), 1e6 * median(b));
    };
    ratio("bulk time tunnel / bare link", g_bulk[Tunnel], g_bulk[Bare]);
    ratio("bulk time tunnel / socks only", g_bulk[Tunnel], g_bulk[Socks]);
    ratio("set-up tunnel / bare link", g_setUp[Tunnel], g_setUp[Bare]);
    ratio("set-up tunnel / socks only", g_setUp[Tunnel], g_setUp[Socks]);
    std::printf(
        "engine resident memory: %ld KiB idle, %ld KiB after the transfers (v2ray beside it: %ld "
        "KiB)\n",
        idleRss, busyRss, proxyRss);
    return 0;
}
