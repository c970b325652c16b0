#include "http/http_client.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>

#include "http/network.h"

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
    // `done` keeps the owner of this client alive while the exchange waits.
    Network::whenReleased(
        [this, options = std::move(options), done]() mutable { start(std::move(options), done); });
}

void HttpClient::start(RequestOptions options, std::function<void(ApiResult<QJsonValue>)> done) {
    m_interceptor->onRequest(options, [this, &options, done] {
        QByteArray url = m_baseUrl.toUtf8() + options.path.toUtf8();
        const QByteArray query = options.encodedQuery();
        if (!query.isEmpty()) url += '?' + query;

        QNetworkRequest request(QUrl::fromEncoded(url, QUrl::StrictMode));
        ExchangeGuard::prepare(request);
        for (const auto& [name, value] : options.headers) request.setRawHeader(name, value);
        if (options.body) {
            request.setHeader(QNetworkRequest::ContentTypeHeader,
                              QByteArrayLiteral("application/json"));
        }
        QNetworkReply* reply = Network::manager().sendCustomRequest(
            request, options.method.toLatin1(), options.body.value_or(QByteArray()));

        auto* guard = new ExchangeGuard(reply, m_settings);

        BaseInterceptor* interceptor = m_interceptor.get();
        QObject::connect(reply, &QNetworkReply::finished, reply, [reply, guard, interceptor, done] {
            reply->deleteLater();
            const QVariant statusAttr = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
            const QByteArray bytes = guard->body();
            // A stalled, endless or oversized answer counts as none: the host is not serving.
            const bool broken = reply->error() != QNetworkReply::NoError &&
                                statusAttr.toInt() >= 200 && statusAttr.toInt() <= 299;
            if (!statusAttr.isValid() || broken || guard->breach() != ExchangeGuard::Breach::None) {
                const QString why = guard->breach() != ExchangeGuard::Breach::None
                                        ? guard->breachText()
                                        : reply->errorString();
                ApiError error{ApiError::Kind::NoResponse, 0, why, QJsonValue()};
                interceptor->onError(error, [done](const ApiError& e) { done(e); });
                return;
            }
            const int status = statusAttr.toInt();
            bool isJson = false;
            QJsonValue body = decodeJson(bytes, &isJson);
            if (status < 200 || status > 299) {
                ApiError error{ApiError::Kind::HttpStatus, status,
                               QStringLiteral("The request returned an invalid status code of %1.")
                                   .arg(status),
                               body};
                interceptor->onError(error, [done](const ApiError& e) { done(e); });
                return;
            }
            if (!isJson) body = QJsonValue(QString::fromUtf8(bytes));
            if (auto error = interceptor->onResponse(status, body)) {
                done(*error);
                return;
            }
            done(body);
        });
    });
}
