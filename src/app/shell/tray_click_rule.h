#pragma once

#include <QtGlobal>
#include <functional>

#include "platform/platform.h"

// What a press on the tray icon does. Two presses closer together than the gap threshold
// (1500 microseconds, of either button) open the menu at most once, because some trays
// deliver one physical click twice.
class TrayClickRule {
  public:
    using Os = HostOs;
    enum class Button { Primary, Secondary };
    struct Action {
        bool showWindow = false;
        bool popUpMenu = false;
        bool operator==(const Action&) const = default;
    };

    static constexpr qint64 GAP_THRESHOLD_US = 1500;

    // `nowUs` gives the current time in microseconds; the last click time starts at creation.
    explicit TrayClickRule(std::function<qint64()> nowUs = {});

    // Records a press and says what to do; `gapUs` receives the gap to the previous press.
    Action press(Button button, Os os, qint64* gapUs = nullptr);

    static Action decide(Button button, Os os, qint64 gapUs);
    static Os currentOs();

  private:
    std::function<qint64()> m_now;
    qint64 m_last = 0;
};
