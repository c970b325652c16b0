#pragma once

#include <QLoggingCategory>

// Diagnostic lines for developers. Never pass a token, password, Authorization header or
// core configuration here; use redact() on anything that might hold one.
Q_DECLARE_LOGGING_CATEGORY(lcVantiro)

#define VLOG() qCDebug(lcVantiro).noquote()

namespace DebugLog {
// Replaces the value of every sensitive JSON key or header in `text` with "***".
QString redact(const QString& text);
}  // namespace DebugLog
