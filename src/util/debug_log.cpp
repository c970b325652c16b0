/*
 * Defines the logging category that VLOG() writes to, with debug lines enabled.
 */
#include "util/debug_log.h"

Q_LOGGING_CATEGORY(lcVantiro, "vantiro", QtDebugMsg)
