#pragma once

#include <QString>

// A text that the message catalogue has no key for (names of icon buttons, the tunnel's own
// messages), given in all five interface languages.
struct LocalText {
    const char16_t* en;
    const char16_t* ja;
    const char16_t* ko;
    const char16_t* zhHans;
    const char16_t* zhHant;
};

// The wording for the current message locale; English where the locale has none.
QString pickLocalText(const LocalText& text);
