#pragma once

#include <QString>

// Texts of the shell's own stock controls, which have no entry in the message catalogue.
// They follow the current message locale like every other text.
namespace StockTexts {
QString back();     // the back arrow of a pushed page
QString loading();  // the busy indicator's name for assistive technology
}  // namespace StockTexts
