#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QPair>
#include <QString>

// One request as the service received it: what the router reads and what tests assert on.
struct HttpExchange {
    QByteArray method;                     // upper case, e.g. "POST"
    QString path;                          // without the query
    QList<QPair<QString, QString>> query;  // decoded pairs in the order sent
    QList<QPair<QByteArray, QByteArray>> headers;
    QByteArray body;

    // First header of that name (case-insensitive); empty when absent.
    QByteArray header(const QByteArray& name) const;
    bool hasHeader(const QByteArray& name) const;
    // First query value of that name; a null QString when absent.
    QString queryValue(const QString& key) const;
    bool hasQuery(const QString& key) const;
    // The body parsed as a JSON object; an empty object when it is not one.
    QJsonObject jsonBody() const;
    // "http://host:port" as the client addressed us, for links back to this service.
    QString origin() const;

    // Splits an encoded query ("a=1&b=x+y") into decoded pairs, "+" read as a space.
    static QList<QPair<QString, QString>> parseQuery(const QByteArray& encoded);
};

// One answer, written as raw HTTP/1.1 so that late or missing answers stay under our control.
struct HttpAnswer {
    int status = 200;
    QByteArray contentType = "application/json";
    QByteArray body;
    QList<QPair<QByteArray, QByteArray>> extraHeaders;
    int envelopeCode = 0;  // the JSON envelope's code, for the request log; 0 for other bodies

    QByteArray toBytes(bool closeAfter) const;

    static HttpAnswer html(int status, const QString& page);
    static HttpAnswer text(int status, const QByteArray& body);
};
