#pragma once

#include <QString>

// Names of the home screen's icon buttons for assistive technology. The message catalogue has
// no entry for them, so they follow the current message locale here.
namespace HomeTexts {
QString refresh();
QString networkCheck();
QString connectionMode();
}  // namespace HomeTexts
