// The line panel with 1,000 lines from the reference service: the longest frame while it opens,
// scrolls from top to bottom and a line is picked, against the same with the service's own six
// lines in the same run, and against the 16 ms of one frame at 60 Hz.
//
// A frame here is one uninterrupted stretch of work on the UI thread: the longest dispatch of a
// single event from the event loop (a paint, an animation tick, a network answer, a click).
// Anything longer than 16 ms holds the screen still for at least one refresh.
#include <sys/resource.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QScrollBar>
#include <QTest>
#include <QThread>
#include <QWheelEvent>
#include <algorithm>
#include <cstdio>
#include <vector>

#include "app/my_app.h"
#include "config/pref_keys.h"
#include "config/preferences.h"
#include "l10n/current_locale.h"
#include "pages/home/home.h"
#include "pages/home/home_state.h"
#include "pages/home/line_list.h"
#include "pages/home/line_panel.h"
#include "pages/home/line_selector.h"
#include "reference_service.h"
#include "support/fakes.h"
#include "support/serve_world.h"

namespace {

// The UI thread's own CPU time, split into user and kernel, and its page faults.
struct ThreadUsage {
    qint64 userUs = 0, sysUs = 0, faults = 0;
    static ThreadUsage now() {
        rusage u{};
        getrusage(RUSAGE_THREAD, &u);
        return {qint64(u.ru_utime.tv_sec) * 1000000 + u.ru_utime.tv_usec,
                qint64(u.ru_stime.tv_sec) * 1000000 + u.ru_stime.tv_usec,
                qint64(u.ru_minflt + u.ru_majflt)};
    }
    ThreadUsage operator-(const ThreadUsage& o) const {
        return {userUs - o.userUs, sysUs - o.sysUs, faults - o.faults};
    }
    qint64 cpuUs() const { return userUs + sysUs; }
};

// Times every dispatch that the event loop starts (nested ones belong to their caller).
class TimingApp : public QApplication {
  public:
    using QApplication::QApplication;
    bool notify(QObject* receiver, QEvent* event) override {
        // Qt calls this for every thread's events too (the network threads, the service):
        // those are no frames of the window, and their counting would race the UI thread's.
        if (QThread::currentThread() != thread()) return QApplication::notify(receiver, event);
        if (m_depth++ > 0) {
            const bool r = QApplication::notify(receiver, event);
            --m_depth;
            return r;
        }
        QElapsedTimer t;
        const ThreadUsage before = ThreadUsage::now();
        t.start();
        const bool r = QApplication::notify(receiver, event);
        --m_depth;
        const qint64 ns = t.nsecsElapsed();
        if (!m_recording) return r;
        const ThreadUsage used = ThreadUsage::now() - before;
        if (used.cpuUs() > m_mostCpu.cpuUs()) m_mostCpu = used;
        if (ns > m_longestNs) {
            m_longestNs = ns;
            m_longestWhat = QStringLiteral("%1 to %2")
                                .arg(int(event->type()))
                                .arg(QString::fromLatin1(receiver->metaObject()->className()));
        }
        if (event->type() == QEvent::UpdateRequest && receiver->isWidgetType())
            m_frameNs.push_back(ns);
        return r;
    }
    void record() {
        m_longestNs = 0;
        m_mostCpu = {};
        m_longestWhat.clear();
        m_frameNs.clear();
        m_recording = true;
    }
    double stop() {
        m_recording = false;
        return m_longestNs / 1e6;
    }
    // The dispatch that took the most CPU time of the UI thread: on a shared machine a
    // wall-time spike can be another process holding the core, which this tells apart.
    ThreadUsage mostCpu() const { return m_mostCpu; }
    int frames() const { return int(m_frameNs.size()); }
    // Window paints: the longest, and the median to tell the usual cost from a spike.
    double longestPaint() const {
        return m_frameNs.empty() ? 0 : *std::max_element(m_frameNs.begin(), m_frameNs.end()) / 1e6;
    }
    double medianPaint() const {
        if (m_frameNs.empty()) return 0;
        std::vector<qint64> v = m_frameNs;
        std::nth_element(v.begin(), v.begin() + v.size() / 2, v.end());
        return v[v.size() / 2] / 1e6;
    }
    // The event type and receiver class of the longest dispatch, to see what a figure is.
    QString longestWhat() const { return m_longestWhat; }

  private:
    int m_depth = 0;
    bool m_recording = false;
    qint64 m_longestNs = 0;
    ThreadUsage m_mostCpu;
    QString m_longestWhat;
    std::vector<qint64> m_frameNs;
};

// The controller with its connection operations left out: picking a line is what is timed.
class QuietState : public HomeState {
  public:
    using HomeState::HomeState;
    void startVPN() override {}
    void stopVPN() override {}
    void restartVPN() override {}
};

// One phase (open, scroll or select), worst of the rounds.
struct Phase {
    double longest = 0;  // ms, the figure
    QString what;        // what that dispatch was
    double paint = 0;    // ms, the longest window paint
    ThreadUsage cpu;     // the dispatch with the most CPU
};

struct Figures {
    Phase open, scroll, select;
    int untimedPhases = 0;  // phases in which no dispatch was timed: the figures would be empty
    int scrollFrames = 0;
    double scrollMedian = 0;
    double worst() const { return std::max({open.longest, scroll.longest, select.longest}); }
};

TimingApp* timing() {
    return static_cast<TimingApp*>(QCoreApplication::instance());
}

void keepWorst(Figures& f, Phase& phase, bool expectWork = true) {
    const double ms = timing()->stop();
    if (ms <= 0 && expectWork) ++f.untimedPhases;
    phase.paint = std::max(phase.paint, timing()->longestPaint());
    if (timing()->mostCpu().cpuUs() > phase.cpu.cpuUs()) phase.cpu = timing()->mostCpu();
    if (ms < phase.longest) return;
    phase.longest = ms;
    phase.what = timing()->longestWhat();
}

Figures measure(ReferenceService& service, int lineCount, int rounds) {
    service.setLineCount(lineCount);
    const QString email = QStringLiteral("load%1@example.com").arg(lineCount);
    service.createAccount(email, QStringLiteral("secret1"), 4102444800LL);
    auto& prefs = Preferences::instance();
    prefs.setString(PrefKeys::API_USER_EMAIL, email);
    prefs.setString(PrefKeys::API_USER_TOKEN, service.issueToken(email));
    prefs.setInt(PrefKeys::API_USER_UID, 1);

    ConnectionController connection;
    auto* state = new QuietState(connection);
    Home home(state);
    state->setParent(&home);
    home.resize(1000, 760);
    home.show();
    Figures f;
    if (!QTest::qWaitForWindowExposed(&home) ||
        !QTest::qWaitFor([&] { return state->lines().size() == lineCount; }, 20000)) {
        std::printf("(%d lines did not arrive)\n", lineCount);
        f.untimedPhases = 3;
        return f;
    }
    // The store writes the fresh list to disk once it has arrived; that belongs to the fetch,
    // not to opening the panel.
    QTest::qWait(300);
    LinePanel* panel = home.linePanel();
    LineList* list = panel->list();
    for (int round = 0; round < rounds; ++round) {
        timing()->record();
        QTest::mouseClick(home.lineSelector(), Qt::LeftButton);
        if (!QTest::qWaitFor([&] { return list->rowCount() == lineCount; }, 20000))
            std::printf("(the panel did not show %d rows)\n", lineCount);
        QTest::qWait(LinePanel::kSlideMs + 100);
        keepWorst(f, f.open);

        // A wheel notch per frame, top to bottom.
        QWidget* viewport = list->viewport();
        QScrollBar* bar = list->verticalScrollBar();
        const bool scrolls = bar->maximum() > 0;
        bar->setValue(0);
        QTest::qWait(50);
        timing()->record();
        const QPoint at = viewport->rect().center();
        for (int i = 0; i < 400 && bar->value() < bar->maximum(); ++i) {
            QWheelEvent wheel(at, viewport->mapToGlobal(at), {}, {0, -120}, Qt::NoButton,
                              Qt::NoModifier, Qt::NoScrollPhase, false);
            QCoreApplication::sendEvent(viewport, &wheel);
            QTest::qWait(16);
        }
        keepWorst(f, f.scroll, scrolls);
        f.scrollFrames = std::max(f.scrollFrames, timing()->frames());
        f.scrollMedian = std::max(f.scrollMedian, timing()->medianPaint());

        // Pick the row in the middle of the view (of the rows, when they do not fill it); the
        // panel slides shut.
        timing()->record();
        int row = list->rowAt(at);
        if (row < 0 && list->rowCount() > 0) row = list->rowCount() / 2;
        if (row >= 0)
            QTest::mouseClick(viewport, Qt::LeftButton, {}, list->rowRect(row).center());
        else
            QMetaObject::invokeMethod(panel, "closeRequested");
        QTest::qWait(LinePanel::kSlideMs + 100);
        keepWorst(f, f.select);
        if (row < 0) std::printf("(no row to pick; closed instead)\n");
        if (row >= 0 && state->selectedLid() != list->line(row).lid)
            std::printf("(the picked row was not selected)\n");
    }
    return f;
}

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    if (qEnvironmentVariableIsEmpty("QT_LOGGING_RULES"))
        qputenv("QT_LOGGING_RULES", "vantiro.debug=false");
    TimingApp app(argc, argv);
    TestWorld world(111);
    auto service = serveWorld(world);
    if (!service) {
        std::fprintf(stderr, "bench_line_panel: cannot serve on %s:5087\n",
                     qPrintable(world.host1()));
        return 1;
    }
    CurrentLocale locale;
    MyApp root(&locale);  // the navigator and the snack bar the home page uses
    const int rounds = 5;
    const Figures few = measure(*service, 6, rounds);
    const Figures many = measure(*service, 1000, rounds);
    if (few.untimedPhases > 0 || many.untimedPhases > 0 || many.scrollFrames == 0) {
        std::fprintf(stderr, "bench_line_panel: %d phases timed nothing; no figures\n",
                     few.untimedPhases + many.untimedPhases);
        return 1;
    }
    const auto line = [](const char* what, double m, double b) {
        if (b <= 0) {
            // Six lines fit the panel: there is nothing to scroll, so no baseline.
            std::printf(
                "line_panel_%s longest frame 1000 lines = %.2f ms (%.2fx of 16 ms; "
                "six lines do not scroll)\n",
                what, m, m / 16.0);
            return;
        }
        std::printf(
            "line_panel_%s longest frame 1000 lines / 6 lines = %.2fx (%.2f ms vs %.2f ms; "
            "%.2fx of 16 ms)\n",
            what, m / b, m, b, m / 16.0);
    };
    std::printf("worst of %d rounds each:\n", rounds);
    line("open", many.open.longest, few.open.longest);
    line("scroll", many.scroll.longest, few.scroll.longest);
    line("select", many.select.longest, few.select.longest);
    std::printf(
        "line_panel longest frame with 1000 lines = %.2f ms, 16 ms budget ratio %.2f "
        "(%d frames in the longest scroll, median paint %.2f ms)\n",
        many.worst(), many.worst() / 16.0, many.scrollFrames, many.scrollMedian);
    // What the figures are made of, 1000 lines (6 lines).
    const auto detail = [](const char* what, const Phase& m, const Phase& b) {
        std::printf(
            "  %s: longest dispatch %s; longest window paint %.2f ms (%.2f ms); most CPU in one "
            "dispatch %.2f ms user + %.2f ms kernel, %lld page faults (%.2f ms)\n",
            what, qPrintable(m.what), m.paint, b.paint, m.cpu.userUs / 1e3, m.cpu.sysUs / 1e3,
            m.cpu.faults, b.cpu.cpuUs() / 1e3);
    };
    std::printf("event type to receiver, 1000 lines (6 lines in brackets):\n");
    detail("open", many.open, few.open);
    detail("scroll", many.scroll, few.scroll);
    detail("select", many.select, few.select);
    return 0;
}
