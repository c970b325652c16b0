// Paint cost of one sidebar frame in the middle of its animations (width widening, selection
// box sliding), against painting an empty widget of the same size in the same run.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QVariantAnimation>
#include <chrono>
#include <cstdio>
#include <memory>

#include "bench_app.h"
#include "widget/collapsible_sidebar/collapsible_item_selection.h"
#include "widget/collapsible_sidebar/collapsible_sidebar.h"
#include "widget/collapsible_sidebar/collapsible_sidebar_state.h"

namespace {

// Shared by both widgets and the target image, so both loops cover the same number of pixels.
const QSize kSize(800, 520);
// Mean nanoseconds per frame, left at 0 if the benchmark did not run. The library may call a
// benchmark several times with growing iteration counts; the last call's value stays.
double g_sidebarNs = 0;
double g_emptyNs = 0;

std::unique_ptr<CollapsibleSidebar> makeMidAnimationSidebar() {
    const QStringList labels = {"Home", "Account", "Renewal", "Devices", "Setting", "About"};
    CollapsibleItemList items;
    for (int i = 0; i < labels.size(); ++i) {
        auto item = std::make_shared<CollapsibleItem>();
        item->text = labels[i];
        item->icon = CollapsibleIcon::fromGlyph(QFont(QStringLiteral("DejaVu Sans")), 0x2699);
        item->isSelected = i == 0;
        items.append(item);
    }
    auto sidebar = std::make_unique<CollapsibleSidebar>(items, new QWidget);
    sidebar->resize(kSize);
    sidebar->show();
    QApplication::processEvents();

    // Widen from the collapsed width and slide the box two rows, then hold both drivers at
    // 250 ms so every measured frame paints the same in-between state.
    CollapsibleSidebarState* state = sidebar->state();
    state->dragStart();
    state->dragUpdate(60);
    state->dragEnd();
    state->tap(2);
    for (QVariantAnimation* driver :
         {state->controller(), sidebar->selection()->state()->controller()}) {
        // Pausing keeps the clock from moving the animation on, while setCurrentTime still
        // computes the value for that moment.
        driver->pause();
        driver->setCurrentTime(250);
    }
    return sidebar;
}

// Times the loop itself because main() needs the mean for its ratio: 2,000,000 ns over 1,000
// iterations returns 2,000. The image is allocated before the clock starts and reused for every
// frame.
template <typename Paint>
double paintLoop(benchmark::State& st, Paint paint) {
    QImage target(kSize, QImage::Format_ARGB32_Premultiplied);
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : st) {
        paint(target);
        benchmark::DoNotOptimize(target.constBits());
    }
    const auto ns =
        std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start).count();
    // The lower bound of 1 avoids dividing by zero when no iteration ran.
    return ns / std::max<int64_t>(1, st.iterations());
}

void BM_SidebarFrameMidAnimation(benchmark::State& st) {
    auto sidebar = makeMidAnimationSidebar();
    g_sidebarNs = paintLoop(st, [&](QImage& target) { sidebar->render(&target); });
    // Reports the width the frames were painted at, which shows whether the sidebar was really
    // held partway.
    st.counters["width"] = sidebar->currentWidth();
}

void BM_EmptyWidgetFrame(benchmark::State& st) {
    // Goes through the same render() call, so the baseline includes the fixed cost of painting a
    // widget into an image.
    QWidget empty;
    empty.resize(kSize);
    empty.show();
    QApplication::processEvents();
    g_emptyNs = paintLoop(st, [&](QImage& target) { empty.render(&target); });
}

}  // namespace

BENCHMARK(BM_SidebarFrameMidAnimation)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_EmptyWidgetFrame)->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv) {
    runRegisteredBenchmarks(argc, argv);
    // A benchmark filter can leave either figure at 0, and then no ratio is printed.
    if (g_emptyNs > 0 && g_sidebarNs > 0) {
        std::printf(
            "sidebar frame mid-animation: %.1f us, empty widget frame: %.1f us, ratio %.2f\n",
            g_sidebarNs / 1000, g_emptyNs / 1000, g_sidebarNs / g_emptyNs);
    }
    return 0;
}
