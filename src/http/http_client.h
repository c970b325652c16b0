#pragma once

#include <QJsonValue>
#include <QString>
#include <functional>
#include <memory>

#include "http/api_error.h"
#include "http/base_interceptor.h"
#include "http/request_options.h"
#include "net/exchange.h"

// The light per-call HTTP client: time-outs, the interceptor and the base URL it was built
// with. Sends through the program's one network manager.
class HttpClient {
  public:
    // Time-outs, whole-exchange deadline and body cap.
    using Settings = ExchangeLimits;

    HttpClient(Settings settings, std::unique_ptr<BaseInterceptor> interceptor, QString baseUrl);

    const QString& baseUrl() const { return m_baseUrl; }
    const Settings& settings() const { return m_settings; }

    // Completes with the decoded body of a 2xx answer (after the response hook), or the
    // error that the error hook passed on. Waits while Network holds exchanges; the owner of
    // this client must outlive `done` (RestClientImpl's callbacks hold it).
    void send(RequestOptions options, std::function<void(ApiResult<QJsonValue>)> done);

    // Limits of every client made after the call (tests shorten them); the same as
    // Network::defaultLimits().
    static void setDefaultSettings(const Settings& settings);
    static Settings defaultSettings();

  private:
    void start(RequestOptions options, std::function<void(ApiResult<QJsonValue>)> done);

    Settings m_settings;
    std::unique_ptr<BaseInterceptor> m_interceptor;
    QString m_baseUrl;
};
