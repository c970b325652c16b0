#pragma once

#include <QDebug>
#include <QLoggingCategory>
#include <QString>
#include <optional>

class LogRing;

// Diagnostic lines, category "vantiro". Every line passes LogFilter::clean, then goes to the
// recent-log ring (always, for the log view and the diagnostics bundle) and to standard error
// when the category is on: off in a release build, on with QT_LOGGING_RULES=vantiro.debug=true
// (and off in any build with vantiro.debug=false). The filter is the safety net, not the rule:
// never pass a token, password, Authorization header, e-mail address or core configuration.
Q_DECLARE_LOGGING_CATEGORY(lcVantiro)

namespace DebugLog {

// The run's recent log.
LogRing& ring();

// One line being written; it is filtered and sent on when the statement ends.
class Line {
  public:
    Line();
    ~Line();
    Line(const Line&) = delete;
    Line& operator=(const Line&) = delete;
    QDebug& stream() { return *m_debug; }

  private:
    QString m_text;
    std::optional<QDebug> m_debug;
};

// Filters one finished message and sends it to the ring and, when on, to standard error.
void write(const QString& message);

}  // namespace DebugLog

#define VLOG() DebugLog::Line().stream()
