#pragma once

#include <QLoggingCategory>

// Diagnostic lines for developers, category "vantiro" (silenced with QT_LOGGING_RULES=vantiro.debug=false).
// Never pass a token, password, Authorization header or core configuration here.
Q_DECLARE_LOGGING_CATEGORY(lcVantiro)

#define VLOG() qCDebug(lcVantiro).noquote()
