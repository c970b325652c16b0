#pragma once

#include <QJsonValue>
#include <QObject>
#include <QPointer>
#include <QString>
#include <functional>

#include "http/api_error.h"
#include "http/request_options.h"

// Decorates every API request (user-agent, token, the ten signed query parameters) and
// looks at every answer (error-code messages, decryption, 403 handling, host fail-over).
class BaseInterceptor {
  public:
    static constexpr const char* USER_AGENT =
        "Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) "
        "Chrome/112.0.0.0 Safari/537.36";

    BaseInterceptor(QObject* context, QString signingKey);

    void onRequest(RequestOptions& options, const std::function<void()>& passOn);
    // May rewrite `body` (decrypted entities). Gives an error when the body cannot be used.
    std::optional<ApiError> onResponse(int status, QJsonValue& body);
    // Tells the user, fails over or ends the sign-in as the error asks, then passes it on.
    void onError(const ApiError& error, const std::function<void(const ApiError&)>& passOn);

    struct LocaleValues {
        QString country;
        QString language;
    };
    static LocaleValues localeValues(const QString& tag);
    // Whole seconds, rounded half up.
    static qint64 roundedSeconds(qint64 ms);
    static QString sign(const QString& method, const QString& path, qint64 t, const QString& key);

  private:
    QPointer<QObject> m_context;  // the page that asked; messages go to the app-wide area
    QString m_signingKey;
};
