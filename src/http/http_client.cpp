/*
 * Carries an API call from its options to a decoded result. send() hands the call to Network to be
 * released, start() lets the interceptor complete the options, and the exchange's callback sorts
 * the answer into no response, bad status or usable body. The first two go through the
 * interceptor's onError(), which passes the error on to `done`; a 2xx body goes through
 * onResponse() first.
 */
#include "http/http_client.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUrl>

#include "net/network.h"

namespace {

QJsonValue decodeJson(const QByteArray& bytes, bool* ok) {
    QJsonParseError err;
    const QJsonDocument doc = QJsonDocument::fromJson(bytes, &err);
    *ok = err.error == QJsonParseError::NoError;
    if (!*ok) return QJsonValue();
    return doc.isArray() ? QJsonValue(doc.array()) : QJsonValue(doc.object());
}

}  // namespace

void HttpClient::setDefaultSettings(const Settings& settings) {
    Network::setDefaultLimits(settings);
}
HttpClient::Settings HttpClient::defaultSettings() {
    return Network::defaultLimits();
}

HttpClient::HttpClient(Settings settings, std::unique_ptr<BaseInterceptor> interceptor,
                       QString baseUrl)
    : m_settings(settings), m_interceptor(std::move(interceptor)), m_baseUrl(std::move(baseUrl)) {}

void HttpClient::send(RequestOptions options, std::function<void(ApiResult<QJsonValue>)> done) {
    // Signed when it goes rather than now: the signing reads the system and the settings, work
    // that would otherwise come before the first frame, and its time stays fresh. `done` keeps the
    // owner of this client alive while the call waits.
    Network::whenReleased(
        [this, options = std::move(options), done]() mutable { start(std::move(options), done); });
}

void HttpClient::start(RequestOptions options, std::function<void(ApiResult<QJsonValue>)> done) {
    // `options` is captured by reference and lives only as long as this start() call, so the
    // interceptor has to call the lambda before onRequest() returns.
    m_interceptor->onRequest(options, [this, &options, done] {
        QByteArray url = m_baseUrl.toUtf8() + options.path.toUtf8();
        const QByteArray query = options.encodedQuery();
        if (!query.isEmpty()) url += '?' + query;

        ExchangeRequest request;
        request.method = options.method.toLatin1();
        request.url = QUrl::fromEncoded(url, QUrl::StrictMode);
        request.headers = options.headers;
        request.jsonBody = options.body;
        request.limits = m_settings;

        // The callback may run after start() has returned and holds a plain pointer to the
        // interceptor, which stays valid only while this client exists; `done` keeps the owner
        // alive for that.
        BaseInterceptor* interceptor = m_interceptor.get();
        Network::send(std::move(request), nullptr, [interceptor, done](const ExchangeResult& r) {
            // A stalled, endless or oversized answer counts as none: the host is not serving.
            if (!r.status || (r.failed && r.isStatus(200, 299)) || r.cutShort) {
                // A 200 whose transfer failed lands here, while a failed 403 that was not cut
                // short keeps its status and goes to the branch below.
                ApiError error{ApiError::Kind::NoResponse, 0, r.why, QJsonValue()};
                interceptor->onError(error, [done](const ApiError& e) { done(e); });
                return;
            }
            const int status = *r.status;
            bool isJson = false;
            // Decoded before the status check so that a status error carries the server's JSON
            // too; a body that is not JSON gives null there.
            QJsonValue body = decodeJson(r.body, &isJson);
            if (status < 200 || status > 299) {
                ApiError error{ApiError::Kind::HttpStatus, status,
                               QStringLiteral("The request returned an invalid status code of %1.")
                                   .arg(status),
                               body};
                interceptor->onError(error, [done](const ApiError& e) { done(e); });
                return;
            }
            if (!isJson) body = QJsonValue(QString::fromUtf8(r.body));
            // An error found here goes straight to `done`, without passing through onError().
            if (auto error = interceptor->onResponse(status, body)) {
                done(*error);
                return;
            }
            done(body);
        });
    });
}
