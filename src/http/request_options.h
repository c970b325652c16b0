#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <optional>

// One outgoing request as the interceptor sees and decorates it.
struct RequestOptions {
    QString method;  // "GET", "POST" or "DELETE"
    QString path;    // relative to the base URL, without a query
    QList<QPair<QByteArray, QByteArray>> headers;
    QList<QPair<QString, QString>> query;  // sent in this order
    std::optional<QByteArray> body;        // JSON text

    void setHeader(const QByteArray& name, const QByteArray& value);
    void setQuery(const QString& key, const QString& value);  // replaces a pair of the same name
    std::optional<QByteArray> header(const QByteArray& name) const;

    // key=value pairs joined by '&', values encoded as query components (space as '+').
    QByteArray encodedQuery() const;
    static QByteArray encodeQueryComponent(const QString& value);
};
