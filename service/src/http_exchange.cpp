/*
 * Looks up and decodes the parts of a received request, and writes an answer out as raw HTTP/1.1
 * bytes. Headers and query pairs stay in lists in the order sent, so names may repeat and lookups
 * return the first match. A null QString means that a query key is absent and an empty one that it
 * has no value; queryValue() and hasQuery() depend on that difference.
 */
#include "http_exchange.h"

#include <QJsonDocument>

QByteArray HttpExchange::header(const QByteArray& name) const {
    for (const auto& h : headers) {
        if (h.first.compare(name, Qt::CaseInsensitive) == 0) return h.second;
    }
    return {};
}

bool HttpExchange::hasHeader(const QByteArray& name) const {
    for (const auto& h : headers) {
        if (h.first.compare(name, Qt::CaseInsensitive) == 0) return true;
    }
    return false;
}

QString HttpExchange::queryValue(const QString& key) const {
    for (const auto& q : query) {
        // A key sent without a value must not look absent: for "a&b=1", queryValue("a") is empty
        // but not null, so hasQuery("a") is true.
        if (q.first == key) return q.second.isNull() ? QLatin1String("") : q.second;
    }
    return {};
}

bool HttpExchange::hasQuery(const QString& key) const {
    return !queryValue(key).isNull();
}

QJsonObject HttpExchange::jsonBody() const {
    // Malformed JSON and a top-level array both end as an empty object, so callers cannot tell
    // them from a body of "{}".
    return QJsonDocument::fromJson(body).object();
}

QString HttpExchange::origin() const {
    const QByteArray host = header("Host");
    return QStringLiteral("http://") +
           (host.isEmpty() ? QStringLiteral("127.0.0.1") : QString::fromLatin1(host));
}

QList<QPair<QString, QString>> HttpExchange::parseQuery(const QByteArray& encoded) {
    QList<QPair<QString, QString>> pairs;
    if (encoded.isEmpty()) return pairs;
    for (QByteArray part : encoded.split('&')) {
        // Both the split and this replacement come before percent-decoding, so escaped characters
        // survive: "x+y%2Bz" becomes "x y+z", and "%26" does not start a new pair.
        part.replace('+', ' ');
        // Only the first "=" separates: "a=b=c" gives the key "a" and the value "b=c".
        const int eq = part.indexOf('=');
        const QByteArray key = eq < 0 ? part : part.left(eq);
        const QByteArray value = eq < 0 ? QByteArray() : part.mid(eq + 1);
        pairs.append({QString::fromUtf8(QByteArray::fromPercentEncoding(key)),
                      QString::fromUtf8(QByteArray::fromPercentEncoding(value))});
    }
    return pairs;
}

namespace {
QByteArray reason(int status) {
    switch (status) {
        case 200:
            return "OK";
        case 204:
            return "No Content";
        case 403:
            return "Forbidden";
        case 404:
            return "Not Found";
        case 405:
            return "Method Not Allowed";
        case 500:
            return "Internal Server Error";
        default:
            return "Status";
    }
}
}  // namespace

QByteArray HttpAnswer::toBytes(bool closeAfter) const {
    QByteArray out = "HTTP/1.1 " + QByteArray::number(status) + ' ' + reason(status) + "\r\n";
    // A 204 answer has no body by definition, so any body set on it is left out. For the others,
    // the length in bytes tells a keep-alive client where the answer ends.
    if (status != 204) {
        out += "Content-Type: " + contentType + "\r\n";
        out += "Content-Length: " + QByteArray::number(body.size()) + "\r\n";
    }
    for (const auto& h : extraHeaders) out += h.first + ": " + h.second + "\r\n";
    out += closeAfter ? "Connection: close\r\n" : "Connection: keep-alive\r\n";
    out += "\r\n";
    if (status != 204) out += body;
    return out;
}

HttpAnswer HttpAnswer::html(int status, const QString& page) {
    HttpAnswer a;
    a.status = status;
    a.contentType = "text/html; charset=utf-8";
    a.body = page.toUtf8();
    return a;
}

HttpAnswer HttpAnswer::text(int status, const QByteArray& body) {
    HttpAnswer a;
    a.status = status;
    a.contentType = "text/plain; charset=utf-8";
    a.body = body;
    return a;
}
