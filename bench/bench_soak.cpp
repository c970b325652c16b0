// The soak: 1,000 connect/disconnect cycles through the real proxy core (zrp over v2ray, from
// the build's core files, started by CoreProcess with the configuration that the reference
// service in this process hands out), with the program's resident memory and its open
// descriptors at the start (after a warm-up) and at the end; the start is the baseline. Each cycle:
// startVPN, Connected, the core's HTTP port accepting, stopVPN, Disconnected with the core ended.
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QHostAddress>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <vector>

#include "bench_app.h"
#include "bench_system_proxy.h"
#include "config/deployment.h"
#include "config/pref_keys.h"
#include "config/preferences.h"
#include "connection/connection_controller.h"
#include "connection/core_files.h"
#include "connection/core_process.h"
#include "core_config_builder.h"
#include "pages/home/home_state.h"
#include "platform/platform.h"
#include "reference_service.h"
#include "support/fakes.h"

namespace {

constexpr int kOctet = 53;
constexpr int kCycles = 1000;  // --cycles=N for a shorter run
// These cycles run before the first measurement, so that one-time allocations and caches do not
// count as growth.
constexpr int kWarmUp = 20;
constexpr int kReportEvery = 100;
// The limit for one wait, not for a cycle: a cycle has three such waits.
constexpr int kWaitMs = 15000;
const QString kHost = QStringLiteral("127.0.0.%1").arg(kOctet);
const QString kLid = QStringLiteral("us-sjc-1");

struct Figures {
    qint64 rssKiB = 0;
    int descriptors = 0;
};

// Reads the process's own entries under /proc, so it works on Linux. The resident size stays 0 if
// the status file can't be opened.
Figures measure() {
    Figures f;
    QFile status(QStringLiteral("/proc/self/status"));
    if (status.open(QIODevice::ReadOnly)) {
        for (const QByteArray& line : status.readAll().split('\n')) {
            // From a line such as "VmRSS:   51234 kB", mid(6) drops the key, trimmed drops the
            // padding and the first word gives 51234.
            if (line.startsWith("VmRSS:"))
                f.rssKiB = line.mid(6).trimmed().split(' ').first().toLongLong();
        }
    }
    // Less the one that reads the folder.
    f.descriptors = int(QDir(QStringLiteral("/proc/self/fd"))
                            .entryList(QDir::AllEntries | QDir::NoDotAndDotDot)
                            .size()) -
                    1;
    return f;
}

// Runs the event loop while waiting, because the states polled here change through signals and
// network answers. The condition is tested before the time, so one that already holds returns true
// without handling any event.
bool waitFor(const std::function<bool()>& done, int timeoutMs = kWaitMs) {
    QElapsedTimer elapsed;
    elapsed.start();
    while (!done()) {
        if (elapsed.elapsed() > timeoutMs) return false;
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    }
    return true;
}

// Blocks for at most 200 ms and tells that something accepts, not who; listensOn answers that.
bool portOpen(quint16 port) {
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, port);
    return socket.waitForConnected(200);
}

// Whether process `pid` holds the socket listening on 127.0.0.1:`port`: another program's core
// on the fixed port would accept connections too.
bool listensOn(qint64 pid, quint16 port) {
    // Works in two steps: the kernel's TCP table gives the inode of the listening socket, then the
    // descriptors of the process are searched for that inode.
    QFile tcp(QStringLiteral("/proc/net/tcp"));
    if (pid <= 0 || !tcp.open(QIODevice::ReadOnly)) return false;
    const QByteArray local =
        "0100007F:" + QByteArray::number(port, 16).toUpper().rightJustified(4, '0');
    QByteArray inode;
    for (const QByteArray& line : tcp.readAll().split('\n')) {
        // simplified folds the padding into single spaces, so the columns can be picked by index:
        // 1 is the local address, 3 the state and 9 the inode.
        const QList<QByteArray> f = line.simplified().split(' ');
        if (f.size() > 9 && f[1] == local && f[3] == "0A") inode = f[9];  // 0A: listening
    }
    if (inode.isEmpty()) return false;
    const QString fds = QStringLiteral("/proc/%1/fd").arg(pid);
    for (const QString& fd : QDir(fds).entryList(QDir::AllEntries | QDir::NoDotAndDotDot)) {
        // A socket's link reads like socket:[12345]. Qt returns it as an absolute path with the
        // folder in front, hence the comparison of the end alone.
        if (QFile::symLinkTarget(fds + QLatin1Char('/') + fd)
                .endsWith(QStringLiteral("socket:[%1]").arg(QString::fromLatin1(inode))))
            return true;
    }
    return false;
}

// Waits, at most two minutes, while another program's core holds the fixed ports.
bool portsFree() {
    QElapsedTimer waited;
    waited.start();
    const auto held = [] {
        return portOpen(CoreConfigBuilder::kHttpPort) || portOpen(CoreConfigBuilder::kSocksPort);
    };
    while (held() && waited.elapsed() < 120000) QThread::msleep(500);
    // Tests once more, since the loop also ends when the time is up.
    return !held();
}

// Members are destroyed from the last to the first, so home goes before the connection it refers
// to, and the connection before its core. The fakes outlive all three. Keep this order when adding
// a member.
struct World {
    QTemporaryDir dir;
    FakeSystemInfo systemInfo;
    FakeDeviceIdSource deviceIds;
    FakeSystemEvents systemEvents;
    BenchSystemProxy systemProxy;
    std::unique_ptr<ReferenceService> service;
    std::unique_ptr<CoreProcess> core;
    std::unique_ptr<ConnectionController> connection;
    std::unique_ptr<HomeState> home;
};
// The benchmark function receives nothing but its State, so it finds the world here. main keeps
// the ownership.
World* g_world = nullptr;

struct Trend {
    int cycle;
    Figures figures;
};
std::vector<Trend> g_trend;
std::vector<double> g_cycleMs;
// Points to a string literal that names the step that failed, and stays null until one does.
const char* g_failure = nullptr;

// One cycle; its duration in milliseconds, or a negative number when a step failed.
double cycle(World& w) {
    HomeState& home = *w.home;
    if (!portsFree()) {
        g_failure = "ports 10808/10809 stay in use";
        return -1;
    }
    // Started after the ports are free, so waiting for another program is not part of the cycle's
    // time.
    QElapsedTimer t;
    t.start();
    home.startVPN();
    // Waits for the end of Connecting, not for Connected, so a refused connect is reported at once
    // and not after 15 seconds. The first test runs before any event is handled, so the status
    // must already be Connecting when startVPN returns.
    if (!waitFor([&] { return home.status() != HomeState::Connecting; }) ||
        home.status() != HomeState::Connected) {
        g_failure = "the connect did not reach Connected";
        return -1;
    }
    if (!waitFor([&] { return listensOn(w.core->processId(), CoreConfigBuilder::kHttpPort); })) {
        g_failure = "the core never served its HTTP port (another core on it?)";
        return -1;
    }
    home.stopVPN();
    // Both conditions matter: a core that is still ending would hold the fixed ports and its pipes
    // into the next cycle or into a measurement.
    if (!waitFor(
            [&] { return home.status() == HomeState::Disconnected && !w.core->isRunning(); })) {
        g_failure = "the stop did not end Disconnected with the core gone";
        return -1;
    }
    // The service keeps every request for its tests: its log is not the client's memory.
    w.service->clearRequests();
    return double(t.nsecsElapsed()) / 1e6;
}

void BM_Soak(benchmark::State& st) {
    World& w = *g_world;
    int n = 0;
    for (auto _ : st) {
        const double ms = cycle(w);
        if (ms < 0) {
            // Returning here leaves g_cycleMs shorter than the number of cycles asked for, and
            // main recognises an incomplete run by that.
            st.SkipWithError(g_failure);
            return;
        }
        // The library expects seconds, so 1500 ms is passed as 1.5. With manual time, the port
        // wait and the measurement below stay out of the reported duration.
        st.SetIterationTime(ms / 1e3);
        g_cycleMs.push_back(ms);
        // The counter goes up first, so the entries fall after cycles 100, 200 and so on. A run of
        // fewer than 100 cycles has none.
        if (++n % kReportEvery == 0) g_trend.push_back({n, measure()});
    }
}

bool setUp(World& w) {
    Preferences::openAt(w.dir.filePath(QStringLiteral("prefs/preferences.json")));
    QString why;
    const auto deployment = useBenchDeployment(kHost, kOctet);
    if (!deployment) return false;
    // The fakes are installed before the controller and the home state are built, so those find
    // them in place from the start.
    Platform::setSystemInfo(&w.systemInfo);
    Platform::setDeviceIdSource(&w.deviceIds);
    Platform::setSystemProxy(&w.systemProxy);
    Platform::setSystemEvents(&w.systemEvents);

    const QString coreDir = w.dir.filePath(QStringLiteral("core"));
    if (!installCoreFiles(&why, packagedCoreAssetDirectory(), coreDir)) {
        std::fprintf(stderr, "core files: %s\n", qPrintable(why));
        return false;
    }

    w.service = std::make_unique<ReferenceService>(*deployment);
    // listen returns the port it got, so anything but 5087 counts as a failure.
    if (w.service->listen(5087, QHostAddress(kHost)) != 5087) {
        std::fprintf(stderr, "the reference service cannot listen on %s:5087\n", qPrintable(kHost));
        return false;
    }
    const QString email = QStringLiteral("soak@example.com");
    w.service->createAccount(email, QStringLiteral("secret1"), 4102444800LL);
    auto& prefs = Preferences::instance();
    // The account and the chosen line must be stored before HomeState is made, because the wait
    // below expects its line list to arrive without a login step.
    prefs.setString(PrefKeys::API_USER_EMAIL, email);
    prefs.setString(PrefKeys::API_USER_TOKEN, w.service->issueToken(email));
    prefs.setInt(PrefKeys::API_USER_UID, 1);
    prefs.setString(PrefKeys::DEVICE_ID, QStringLiteral("machine-1234"));
    prefs.setString(PrefKeys::API_USER_SELECTED_LINE_LID, kLid);
    prefs.setString(PrefKeys::API_USER_SELECTED_LINE_NAME,
                    QStringLiteral("United States - San Jose"));

    // Built from the inside out: the controller gets a pointer to the core, and the home state a
    // reference to the controller.
    w.core = std::make_unique<CoreProcess>();
    w.core->setCoreDirectory(coreDir);
    w.connection = std::make_unique<ConnectionController>(w.core.get());
    w.home = std::make_unique<HomeState>(*w.connection);
    // Having the list before the first cycle keeps the initial fetch out of the warm-up.
    if (!waitFor([&] { return !w.home->lines().isEmpty(); })) {
        std::fprintf(stderr, "the line list never arrived\n");
        return false;
    }
    return true;
}

void printFigures(const char* label, const Figures& f) {
    std::printf("  %-10s resident %lld KiB, descriptors %d\n", label, f.rssKiB, f.descriptors);
}

}  // namespace

int main(int argc, char** argv) {
    prepareBenchEnvironment();
    int cycles = kCycles;
    for (int i = 1; i < argc; ++i) {
        // The number starts after the nine characters of the option. Text that is not a number
        // gives 0, which qMax raises to 1.
        if (qstrncmp(argv[i], "--cycles=", 9) == 0) cycles = qMax(1, atoi(argv[i] + 9));
    }
    QApplication app(argc, argv);
    // Declared after the application object and so destroyed before it, while Qt is still running.
    auto world = std::make_unique<World>();
    if (!setUp(*world)) {
        std::printf("soak: not measured\n");
        return 1;
    }
    g_world = world.get();
    // Calls cycle directly, so these durations do not enter g_cycleMs or the median.
    for (int i = 0; i < kWarmUp; ++i) {
        if (cycle(*world) < 0) {
            std::printf("soak: not measured (warm-up: %s)\n", g_failure);
            return 1;
        }
    }
    const Figures start = measure();

    // Registered at run time because the iteration count comes from the command line.
    benchmark::RegisterBenchmark("BM_Soak", BM_Soak)
        ->Iterations(cycles)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    const Figures end = measure();
    int status = 0;
    // Also catches a run in which the benchmark did not execute at all, for example because of a
    // filter option; g_failure is then null and "stopped" is printed.
    if (g_cycleMs.size() != size_t(cycles)) {
        std::printf("soak: not measured (%zu of %d cycles: %s)\n", g_cycleMs.size(), cycles,
                    g_failure ? g_failure : "stopped");
        status = 1;
    } else {
        std::vector<double> sorted = g_cycleMs;
        std::sort(sorted.begin(), sorted.end());
        std::printf(
            "\n%d connect/disconnect cycles through the real proxy core (median %.0f ms "
            "each), after %d to warm up:\n",
            cycles, sorted[sorted.size() / 2], kWarmUp);
        printFigures("start", start);
        for (const Trend& t : g_trend) {
            char label[32];
            std::snprintf(label, sizeof label, "cycle %d", t.cycle);
            printFigures(label, t.figures);
        }
        // With 80000 KiB at the start and 81600 KiB at the end this prints 1.020x and +1600 KiB.
        // The targets are printed for the reader and do not affect the exit status.
        std::printf(
            "soak_rss end / start = %.3fx (%+lld KiB: %lld KiB vs %lld KiB; target "
            "within 2048 KiB)\n",
            double(end.rssKiB) / double(start.rssKiB), end.rssKiB - start.rssKiB, end.rssKiB,
            start.rssKiB);
        std::printf("soak_descriptors end - start = %+d (%d vs %d; target 0)\n",
                    end.descriptors - start.descriptors, end.descriptors, start.descriptors);
    }

    // Taken down in the reverse of the order in which setUp built them. The Platform pointers are
    // cleared afterwards, while the fakes still exist inside world.
    world->home.reset();
    world->connection.reset();
    world->core.reset();
    Platform::setSystemInfo(nullptr);
    Platform::setDeviceIdSource(nullptr);
    Platform::setSystemProxy(nullptr);
    Platform::setSystemEvents(nullptr);
    return status;
}
