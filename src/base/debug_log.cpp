#include "base/debug_log.h"

#include <QDateTime>

#include "base/log_filter.h"
#include "base/log_ring.h"

// Off in a release build unless the logging rule "vantiro.debug=true" turns it on.
#ifdef NDEBUG
Q_LOGGING_CATEGORY(lcVantiro, "vantiro", QtInfoMsg)
#else
Q_LOGGING_CATEGORY(lcVantiro, "vantiro", QtDebugMsg)
#endif

LogRing& DebugLog::ring() {
    // Never destroyed: destructors that log at exit still reach it.
    static auto* r = new LogRing;
    return *r;
}

DebugLog::Line::Line() {
    m_debug.emplace(&m_text);
    m_debug->noquote();
}

DebugLog::Line::~Line() {
    m_debug.reset();  // the stream is complete only once its QDebug is gone
    while (m_text.endsWith(QLatin1Char(' '))) m_text.chop(1);
    write(m_text);
}

void DebugLog::write(const QString& message) {
    if (LogFilter::isAccessLine(message)) return;
    const QString clean = LogFilter::clean(message);
    const QString stamp =
        QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz "));
    LogRing& r = ring();
    for (const QString& line : clean.split(QLatin1Char('\n'))) {
        if (!line.trimmed().isEmpty()) r.append(stamp + line);
    }
    if (lcVantiro().isDebugEnabled()) qCDebug(lcVantiro).noquote() << clean;
}
