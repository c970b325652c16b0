#pragma once

#include <fontconfig/fontconfig.h>

// How many faces fontconfig holds for this process alone (registered by it, not the system's).
inline int applicationFaces() {
    const FcFontSet* set = FcConfigGetFonts(nullptr, FcSetApplication);
    return set ? set->nfont : 0;
}
