#include <fontconfig/fontconfig.h>

#include "platform/font_warm_up.h"

// FcInit loads the default configuration and makes it current; Qt's font database later finds
// it instead of loading its own. fontconfig sets the current configuration atomically, so a
// caller that came first would only cost a second load, never a broken one.
FontWarmUp::FontWarmUp() : m_thread([] { FcInit(); }) {}
