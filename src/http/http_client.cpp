#include "http/http_client.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>

#include "http/network.h"

namespace {

HttpClient::Settings& defaults() {
    static HttpClient::Settings s;
    return s;
}

QJsonValue decodeJson(const QByteArray& bytes, bool* ok) {
    QJsonParseError err;
    const QJsonDocument doc = QJsonDocument::fromJson(bytes, &err);
    *ok = err.error == QJsonParseError::NoError;
    if (!*ok) return QJsonValue();
    return doc.isArray() ? QJsonValue(doc.array()) : QJsonValue(doc.object());
}

}  // namespace

void HttpClient::setDefaultSettings(const Settings& settings) { defaults() = settings; }
HttpClient::Settings HttpClient::defaultSettings() { return defaults(); }

HttpClient::HttpClient(Settings settings, std::unique_ptr<BaseInterceptor> interceptor, QString baseUrl)
    : m_settings(settings), m_interceptor(std::move(interceptor)), m_baseUrl(std::move(baseUrl)) {}

void HttpClient::send(RequestOptions options, std::function<void(ApiResult<QJsonValue>)> done) {
    m_interceptor->onRequest(options, [this, &options, done] {
        QByteArray url = m_baseUrl.toUtf8() + options.path.toUtf8();
        const QByteArray query = options.encodedQuery();
        if (!query.isEmpty()) url += '?' + query;

        QNetworkRequest request(QUrl::fromEncoded(url, QUrl::StrictMode));
        for (const auto& [name, value] : options.headers) request.setRawHeader(name, value);
        if (options.body) {
            request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
        }
        QNetworkReply* reply = Network::manager().sendCustomRequest(
            request, options.method.toLatin1(), options.body.value_or(QByteArray()));

        // Connect phase, then the wait for the first byte, each with its own limit.
        auto* timer = new QTimer(reply);
        timer->setSingleShot(true);
        auto timedOut = std::make_shared<bool>(false);
        QObject::connect(timer, &QTimer::timeout, reply, [reply, timedOut] {
            *timedOut = true;
            reply->abort();
        });
        timer->start(m_settings.connectTimeoutMs);
        QObject::connect(reply, &QNetworkReply::socketStartedConnecting, timer,
                         [timer, ms = m_settings.connectTimeoutMs] { timer->start(ms); });
        QObject::connect(reply, &QNetworkReply::requestSent, timer,
                         [timer, ms = m_settings.receiveTimeoutMs] { timer->start(ms); });
        QObject::connect(reply, &QNetworkReply::metaDataChanged, timer, [timer] { timer->stop(); });
        QObject::connect(reply, &QNetworkReply::readyRead, timer, [timer] { timer->stop(); });

        BaseInterceptor* interceptor = m_interceptor.get();
        QObject::connect(reply, &QNetworkReply::finished, reply, [reply, interceptor, timedOut, done] {
            reply->deleteLater();
            const QVariant statusAttr = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
            const QByteArray bytes = reply->readAll();
            if (!statusAttr.isValid() || *timedOut) {
                ApiError error{ApiError::Kind::NoResponse, 0,
                               *timedOut ? QStringLiteral("time-out after no answer") : reply->errorString(),
                               QJsonValue()};
                interceptor->onError(error, [done](const ApiError& e) { done(e); });
                return;
            }
            const int status = statusAttr.toInt();
            bool isJson = false;
            QJsonValue body = decodeJson(bytes, &isJson);
            if (status < 200 || status > 299) {
                ApiError error{ApiError::Kind::HttpStatus, status,
                               QStringLiteral("The request returned an invalid status code of %1.").arg(status),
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
