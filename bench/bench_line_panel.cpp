// The line panel with 1,000 lines from the reference service: the longest frame while it opens,
// scrolls from top to bottom and a line is picked, against the same with the service's own six
// lines in the same run, and against the 16 ms of one frame at 60 Hz.
//
// A frame here is one uninterrupted stretch of work on the UI thread: the longest dispatch of a
// single event from the event loop (a paint, an animation tick, a network answer, a click).
// Anything longer than 16 ms holds the screen still for at least one refresh.
#include <QApplication>
#include <QElapsedTimer>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QWheelEvent>
#include <algorithm>
#include <cstdio>

#include "app/my_app.h"
#include "config/pref_keys.h"
#include "config/preferences.h"
#include "l10n/current_locale.h"
#include "pages/home/home.h"
#include "pages/home/home_state.h"
#include "reference_service.h"
#include "support/fakes.h"
#include "support/serve_world.h"
#include "widget/line_panel.h"
#include "widget/line_row.h"
#include "widget/line_selector.h"

namespace {

// Times every dispatch that the event loop starts (nested ones belong to their caller).
class TimingApp : public QApplication {
  public:
    using QApplication::QApplication;
    bool notify(QObject* receiver, QEvent* event) override {
        if (m_depth++ > 0) {
            const bool r = QApplication::notify(receiver, event);
            --m_depth;
            return r;
        }
        QElapsedTimer t;
        t.start();
        const bool r = QApplication::notify(receiver, event);
        --m_depth;
        const qint64 ns = t.nsecsElapsed();
        if (m_recording) {
            m_longestNs = std::max(m_longestNs, ns);
            if (event->type() == QEvent::UpdateRequest) ++m_frames;
        }
        return r;
    }
    void record() {
        m_longestNs = 0;
        m_frames = 0;
        m_recording = true;
    }
    double stop() {
        m_recording = false;
        return m_longestNs / 1e6;
    }
    int frames() const { return m_frames; }

  private:
    int m_depth = 0;
    bool m_recording = false;
    qint64 m_longestNs = 0;
    int m_frames = 0;
};

// The controller with its connection operations left out: picking a line is what is timed.
class QuietState : public HomeState {
  public:
    void startVPN() override {}
    void stopVPN(std::function<void()> done) override {
        if (done) done();
    }
};

struct Figures {
    double open = 0, scroll = 0, select = 0;
    int scrollFrames = 0;
    double worst() const { return std::max({open, scroll, select}); }
};

TimingApp* timing() {
    return static_cast<TimingApp*>(QCoreApplication::instance());
}

Figures measure(ReferenceService& service, int lineCount, int rounds) {
    service.setLineCount(lineCount);
    const QString email = QStringLiteral("load%1@example.com").arg(lineCount);
    service.createAccount(email, QStringLiteral("secret1"), 4102444800LL);
    auto& prefs = Preferences::instance();
    prefs.setString(PrefKeys::API_USER_EMAIL, email);
    prefs.setString(PrefKeys::API_USER_TOKEN, service.issueToken(email));
    prefs.setInt(PrefKeys::API_USER_UID, 1);

    auto* state = new QuietState;
    Home home(state);
    state->setParent(&home);
    home.resize(1000, 760);
    home.show();
    Figures f;
    if (!QTest::qWaitForWindowExposed(&home) ||
        !QTest::qWaitFor([&] { return state->lines().size() == lineCount; }, 20000)) {
        std::printf("(%d lines did not arrive)\n", lineCount);
        return f;
    }
    LinePanel* panel = home.linePanel();
    for (int round = 0; round < rounds; ++round) {
        timing()->record();
        QTest::mouseClick(home.lineSelector(), Qt::LeftButton);
        if (!QTest::qWaitFor([&] { return panel->rows().size() == lineCount; }, 20000))
            std::printf("(the panel did not show %d rows)\n", lineCount);
        QTest::qWait(LinePanel::kSlideMs + 100);
        f.open = std::max(f.open, timing()->stop());

        // A wheel notch per frame, top to bottom.
        QWidget* viewport = panel->list()->viewport();
        QScrollBar* bar = panel->list()->verticalScrollBar();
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
        f.scroll = std::max(f.scroll, timing()->stop());
        f.scrollFrames = std::max(f.scrollFrames, timing()->frames());

        // Pick a row in the middle of the view; the panel slides shut.
        timing()->record();
        LineRow* row = qobject_cast<LineRow*>(viewport->childAt(at));
        if (!row) {
            const QPoint inBody = panel->list()->widget()->mapFrom(viewport, at);
            row = qobject_cast<LineRow*>(panel->list()->widget()->childAt(inBody));
        }
        if (row)
            QTest::mouseClick(row, Qt::LeftButton);
        else
            QMetaObject::invokeMethod(panel, "closeRequested");
        QTest::qWait(LinePanel::kSlideMs + 100);
        f.select = std::max(f.select, timing()->stop());
        if (!row) std::printf("(no row under the pointer; closed instead)\n");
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
    const auto line = [](const char* what, double m, double b) {
        std::printf(
            "line_panel_%s longest frame 1000 lines / 6 lines = %.2fx (%.2f ms vs %.2f ms; "
            "%.2fx of 16 ms)\n",
            what, m / b, m, b, m / 16.0);
    };
    std::printf("worst of %d rounds each:\n", rounds);
    line("open", many.open, few.open);
    line("scroll", many.scroll, few.scroll);
    line("select", many.select, few.select);
    std::printf(
        "line_panel longest frame with 1000 lines = %.2f ms, 16 ms budget ratio %.2f "
        "(%d frames in the longest scroll)\n",
        many.worst(), many.worst() / 16.0, many.scrollFrames);
    return 0;
}
