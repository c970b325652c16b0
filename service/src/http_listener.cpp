/*
 * Bridges Qt's HTTP server to a single callback by copying each parsed request into an
 * HttpExchange and passing it on with its socket. Nothing here writes to the socket, so a request
 * that the callback leaves unanswered simply stays open.
 */
#include "http_listener.h"

#include <QHttpServerRequest>
#include <QUrl>

namespace {
QByteArray methodName(QHttpServerRequest::Method m) {
    switch (m) {
        case QHttpServerRequest::Method::Get:
            return "GET";
        case QHttpServerRequest::Method::Put:
            return "PUT";
        case QHttpServerRequest::Method::Delete:
            return "DELETE";
        case QHttpServerRequest::Method::Post:
            return "POST";
        case QHttpServerRequest::Method::Head:
            return "HEAD";
        case QHttpServerRequest::Method::Options:
            return "OPTIONS";
        case QHttpServerRequest::Method::Patch:
            return "PATCH";
        case QHttpServerRequest::Method::Connect:
            return "CONNECT";
        case QHttpServerRequest::Method::Trace:
            return "TRACE";
        default:
            return "UNKNOWN";
    }
}
}  // namespace

HttpListener::HttpListener(Handler handler, QObject* parent)
    : QAbstractHttpServer(parent), handler_(std::move(handler)) {}

bool HttpListener::handleRequest(const QHttpServerRequest& request, QTcpSocket* socket) {
    HttpExchange ex;
    ex.method = methodName(request.method());
    const QUrl url = request.url();
    ex.path = url.path();
    // The raw query keeps "+" and percent escapes apart, which QUrlQuery would not.
    ex.query = HttpExchange::parseQuery(url.query(QUrl::FullyEncoded).toUtf8());
    ex.headers = request.headers();
    ex.body = request.body();
    // The exchange lives only until this call returns; a handler that answers later must copy what
    // it still needs.
    handler_(ex, socket);
    // True tells Qt that the request is taken, even if no answer has been written yet.
    return true;
}

// The base class requires this override, but handleRequest() accepts each request, so there is
// nothing to do here.
void HttpListener::missingHandler(const QHttpServerRequest&, QTcpSocket*) {}
