#include "base/debug_log.h"

// Off in a release build unless the logging rule "vantiro.debug=true" turns it on.
#ifdef NDEBUG
Q_LOGGING_CATEGORY(lcVantiro, "vantiro", QtInfoMsg)
#else
Q_LOGGING_CATEGORY(lcVantiro, "vantiro", QtDebugMsg)
#endif
