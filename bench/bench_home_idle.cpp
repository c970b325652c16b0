// Idle cost of the home screen: wake-ups delivered to its widget tree while the status is
// Disconnected, or Connected with the window hidden or minimised (when nothing may tick),
// against a bare QWidget over the same time; Connected on screen, where the live status ticks
// once a second; and the cost of painting one frame of the page mid-pulse against painting it
// at rest.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QImage>
#include <QTemporaryDir>
#include <QTimer>
#include <chrono>
#include <cstdio>

#include "bench_app.h"
#include "config/preferences.h"
#include "pages/home/connect_button.h"
#include "pages/home/home.h"

namespace {

constexpr int kIdleMs = 3000;
const QSize kSize(1000, 700);

class StillHomeState : public HomeState {
  public:
    using HomeState::HomeState;
    void startVPN() override {}
    void stopVPN() override {}
    void restartVPN() override {}
    using HomeState::setStatus;
};

// Counts timer events and update requests whose receiver is `root` or inside it, plus every
// timer event of the application (animation drivers tick on objects outside the tree).
class WakeCounter : public QObject {
  public:
    explicit WakeCounter(QObject* root) : m_root(root) { qApp->installEventFilter(this); }
    ~WakeCounter() override { qApp->removeEventFilter(this); }
    int tree = 0;
    int appTimers = 0;

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        const auto type = event->type();
        if (type == QEvent::Timer) ++appTimers;
        if (type == QEvent::Timer || type == QEvent::UpdateRequest) {
            for (QObject* o = watched; o; o = o->parent()) {
                if (o == m_root) {
                    ++tree;
                    break;
                }
            }
        }
        return false;
    }

  private:
    QObject* m_root;
};

struct Idle {
    int tree = -1;
    int appTimers = -1;
};
Idle g_connected, g_connectedHidden, g_connectedMinimised, g_disconnected, g_connecting, g_bare;
double g_pulseNs = 0, g_restNs = 0;

void settle() {
    for (int i = 0; i < 5; ++i) QApplication::processEvents();
}

void runLoop(int ms) {
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

Idle idleFor(QWidget* root) {
    // Lets one-off start-up timers (the drop-down's popup sizing) fire before counting.
    runLoop(300);
    WakeCounter counter(root);
    runLoop(kIdleMs);
    // The quitting single-shot is the measurement's own wake-up, not the page's.
    return {counter.tree, qMax(0, counter.appTimers - 1)};
}

struct Page {
    QTemporaryDir dir;
    ConnectionController connection;
    StillHomeState* state = nullptr;
    Home* home = nullptr;
    Page() {
        Preferences::openAt(dir.filePath(QStringLiteral("preferences.json")));
        state = new StillHomeState(connection);
        home = new Home(state);
        state->setParent(home);
        home->resize(kSize);
        home->show();
        settle();
    }
    ~Page() { delete home; }
};

enum class Shown { OnScreen, Hidden, Minimised };

void idleBench(benchmark::State& st, HomeState::Status status, Idle* out,
               Shown shown = Shown::OnScreen) {
    Page page;
    page.state->setStatus(status);
    if (shown == Shown::Hidden) page.home->hide();
    if (shown == Shown::Minimised) page.home->showMinimized();
    settle();
    for (auto _ : st) *out = idleFor(page.home);
    st.counters["tree_wakeups"] = out->tree;
    st.counters["app_timers"] = out->appTimers;
}

void BM_HomeIdleConnected(benchmark::State& st) {
    idleBench(st, HomeState::Connected, &g_connected);
}
void BM_HomeIdleConnectedHidden(benchmark::State& st) {
    idleBench(st, HomeState::Connected, &g_connectedHidden, Shown::Hidden);
}
void BM_HomeIdleConnectedMinimised(benchmark::State& st) {
    idleBench(st, HomeState::Connected, &g_connectedMinimised, Shown::Minimised);
}
void BM_HomeIdleDisconnected(benchmark::State& st) {
    idleBench(st, HomeState::Disconnected, &g_disconnected);
}
// Not idle: shows that the counter does see a running pulse.
void BM_HomePulsingConnecting(benchmark::State& st) {
    idleBench(st, HomeState::Connecting, &g_connecting);
}

void BM_BareWidgetIdle(benchmark::State& st) {
    QWidget bare;
    bare.resize(kSize);
    bare.show();
    for (auto _ : st) g_bare = idleFor(&bare);
    st.counters["tree_wakeups"] = g_bare.tree;
    st.counters["app_timers"] = g_bare.appTimers;
}

double paintLoop(benchmark::State& st, QWidget* w) {
    QImage target(kSize, QImage::Format_ARGB32_Premultiplied);
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : st) {
        w->render(&target);
        benchmark::DoNotOptimize(target.constBits());
    }
    const auto ns =
        std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start).count();
    return ns / std::max<int64_t>(1, st.iterations());
}

void BM_HomeFramePulse(benchmark::State& st) {
    Page page;
    page.state->setStatus(HomeState::Connecting);
    // Both rings on screen; the loop never returns to the event loop, so the phase holds.
    page.home->connectButton()->setPhase(0.6);
    g_pulseNs = paintLoop(st, page.home);
}

void BM_HomeFrameAtRest(benchmark::State& st) {
    Page page;
    page.state->setStatus(HomeState::Disconnected);
    g_restNs = paintLoop(st, page.home);
}

QString ratio(int home, int bare) {
    if (bare > 0) return QString::number(double(home) / bare, 'f', 2);
    return home == 0 ? QStringLiteral("1.00 (both 0)") : QStringLiteral("inf (baseline 0)");
}

}  // namespace

BENCHMARK(BM_BareWidgetIdle)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HomeIdleConnected)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HomeIdleConnectedHidden)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HomeIdleConnectedMinimised)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HomeIdleDisconnected)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HomePulsingConnecting)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HomeFramePulse)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_HomeFrameAtRest)->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv) {
    runRegisteredBenchmarks(argc, argv);
    std::printf(
        "idle %d ms, wake-ups in the widget tree (timer + update request) / app timer events:\n",
        kIdleMs);
    std::printf("  %-26s %d / %d\n", "bare QWidget:", g_bare.tree, g_bare.appTimers);
    const auto row = [](const char* name, const Idle& idle) {
        std::printf("  %-26s %d / %d  ratio %s\n", name, idle.tree, idle.appTimers,
                    qPrintable(ratio(idle.tree + idle.appTimers, g_bare.tree + g_bare.appTimers)));
    };
    row("home Disconnected:", g_disconnected);
    row("home Connected, hidden:", g_connectedHidden);
    row("home Connected, minimised:", g_connectedMinimised);
    std::printf("  home Connected, on screen (the live status, once a second): %d / %d\n",
                g_connected.tree, g_connected.appTimers);
    std::printf("  home Connecting (pulsing, for contrast): %d / %d\n", g_connecting.tree,
                g_connecting.appTimers);
    if (g_pulseNs > 0 && g_restNs > 0) {
        std::printf("frame mid-pulse: %.1f us, frame at rest: %.1f us, ratio %.2f\n",
                    g_pulseNs / 1000, g_restNs / 1000, g_pulseNs / g_restNs);
    }
    return 0;
}
