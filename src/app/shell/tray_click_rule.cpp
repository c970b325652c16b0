/*
 * Decides what a press on the tray icon does from the button, the system and the time since the
 * previous press. press() measures that gap and remembers the new time; decide() turns the gap
 * into an action without touching any state.
 */
#include "app/shell/tray_click_rule.h"

#include <chrono>

#include "base/debug_log.h"

namespace {

qint64 systemMicros() {
    using namespace std::chrono;
    return duration_cast<microseconds>(system_clock::now().time_since_epoch()).count();
}

}  // namespace

// The clock is also read here, so the first press is measured from the making of the rule.
TrayClickRule::TrayClickRule(std::function<qint64()> nowUs)
    : m_now(nowUs ? std::move(nowUs) : systemMicros), m_last(m_now()) {}

TrayClickRule::Action TrayClickRule::press(Button button, Os os, qint64* gapUs) {
    const qint64 now = m_now();
    const qint64 gap = now - m_last;
    // Moved by every press of either button, so a primary press just before a secondary one
    // shortens the latter's gap.
    m_last = now;
    if (gapUs) *gapUs = gap;
    if (button == Button::Secondary) VLOG() << "tray: secondary press, gap" << gap << "us";
    return decide(button, os, gap);
}

TrayClickRule::Action TrayClickRule::decide(Button button, Os os, qint64 gapUs) {
    // A gap equal to the threshold does not count as apart.
    const bool apart = gapUs > GAP_THRESHOLD_US;
    Action a;
    switch (os) {
        case Os::MacOS:
            a.popUpMenu = button == Button::Primary && apart;
            break;
        case Os::Windows:
            a.showWindow = button == Button::Primary;
            a.popUpMenu = button == Button::Secondary && apart;
            break;
        case Os::Linux:
            // The tray host shows the exported menu on a secondary press by itself.
            a.showWindow = button == Button::Primary;
            break;
    }
    return a;
}

TrayClickRule::Os TrayClickRule::currentOs() {
    return Platform::hostOs();
}
