#pragma once

#include <QByteArray>
#include <QHash>
#include <QJsonArray>
#include <QJsonValue>
#include <QPair>
#include <QString>
#include <functional>
#include <optional>

#include "core_config_builder.h"
#include "http_exchange.h"
#include "service_store.h"

// What the service is told at start and by tests.
struct ServiceSettings {
    QByteArray signKey;
    QByteArray decryptKey;
    bool encrypted = false;
    int deviceLimit = 3;
    int timeWindowSeconds = 300;
    QByteArray updateDocument;     // served at /update as given; empty serves the default
    bool omitConnectData = false;  // a connect answer without its configuration, for tests
    // Tests: API paths answered with a fixed code and entities after the usual checks, and
    // plain paths served with a fixed content type and body.
    QHash<QString, QPair<int, QJsonValue>> cannedReplies;
    QHash<QString, QPair<QByteArray, QByteArray>> cannedPages;
    int codeResendSeconds = 60;  // a second code for one address within this answers 10006
    // Replaces the catalogue's notices (tests).
    std::optional<QJsonArray> notices;
    // Every line's server; none: the lines exit from this machine.
    std::optional<CoreConfigBuilder::LineExit> lineExit;
    int lineCount = 0;  // load tests: the line list repeated up to this many (0: as it is)
};

// Turns one request into one answer: the API with its signature, time and token checks, and
// the plain pages beside it. Knows nothing about sockets.
class ApiRouter {
  public:
    using Log = std::function<void(const QString&)>;
    ApiRouter(ServiceStore& store, const ServiceSettings& settings, Log log);

    HttpAnswer route(const HttpExchange& request, qint64 now);

    // The ten query parameters that every API request carries.
    static const QStringList& commonParameters();

  private:
    struct Call {
        const HttpExchange& request;
        QJsonObject body;
        ServiceStore::Account* user = nullptr;
        QString token;
        qint64 now = 0;
    };
    struct Reply {
        int code = 200;
        QJsonValue entities;
        std::optional<bool> result;  // defaults to code == 200
    };
    using Handler = Reply (ApiRouter::*)(Call&);
    struct Endpoint {
        const char* method;
        const char* path;
        bool needsUser;
        Handler handler;
    };
    static const Endpoint kEndpoints[];

    HttpAnswer api(const HttpExchange& request, qint64 now);
    HttpAnswer envelope(int httpStatus, const QString& path, const Reply& reply, qint64 now) const;
    HttpAnswer site(const HttpExchange& request, qint64 now);
    HttpAnswer payPage(const QString& outTradeNo, qint64 now);

    QJsonObject userInfo(const ServiceStore::Account& a, const QString& token,
                         const QString& origin, qint64 now) const;
    // Binds the calling device to the account; false when the device limit is reached.
    bool bindDevice(ServiceStore::Account& a, const HttpExchange& request, qint64 now);

    Reply sendVerify(Call& c);
    Reply registerAccount(Call& c);
    Reply login(Call& c);
    Reply resetPassword(Call& c);
    Reply modifyPassword(Call& c);
    Reply isLogin(Call& c);
    Reply info(Call& c);
    Reply notices(Call& c);
    Reply inviteCode(Call& c);
    Reply lines(Call& c);
    Reply lineConnect(Call& c);
    Reply devices(Call& c);
    Reply deleteDevice(Call& c);
    Reply plans(Call& c);
    Reply paymentMethods(Call& c);
    Reply order(Call& c);

    ServiceStore& store_;
    const ServiceSettings& settings_;
    Log log_;
};
