#include "util/debug_log.h"

#include <QRegularExpression>

Q_LOGGING_CATEGORY(lcVantiro, "vantiro", QtDebugMsg)

namespace DebugLog {

QString redact(const QString& text) {
    // JSON string values of keys that carry secrets, and HTTP header lines.
    static const QRegularExpression jsonSecret(
        QStringLiteral(R"re("(token|password|password2|Authorization|data|email_code)"\s*:\s*"(?:[^"\\]|\\.)*")re"),
        QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression header(QStringLiteral(R"re((Authorization)\s*:\s*\S+)re"),
                                           QRegularExpression::CaseInsensitiveOption);
    QString out = text;
    out.replace(jsonSecret, QStringLiteral(R"("\1":"***")"));
    out.replace(header, QStringLiteral("\\1: ***"));
    return out;
}

}  // namespace DebugLog
