#pragma once

#include <QLoggingCategory>

// Diagnostic lines for developers, category "vantiro": off in a release build, on with
// QT_LOGGING_RULES=vantiro.debug=true (and off in any build with vantiro.debug=false).
// Never pass a token, password, Authorization header or core configuration here.
Q_DECLARE_LOGGING_CATEGORY(lcVantiro)

#define VLOG() qCDebug(lcVantiro).noquote()
