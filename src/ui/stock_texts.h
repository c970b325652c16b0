#pragma once

#include <QString>

// Names of controls that show no text of their own (icon buttons, the busy indicator) for
// assistive technology. The message catalogue has no entry for them, so they live here and
// follow the current message locale like every other text.
namespace StockTexts {
QString back();     // the back arrow of a pushed page
QString loading();  // the busy indicator
QString refresh();
QString networkCheck();
QString connectionMode();
QString showPassword();
QString hidePassword();
QString moreOptions();   // the account screen's title-bar menu
QString deleteDevice();  // the trash button of a device entry
}  // namespace StockTexts
