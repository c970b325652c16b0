#pragma once

#include <QByteArray>
#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QString>
#include <memory>

#include "api_router.h"
#include "http_exchange.h"
#include "service_store.h"

struct Deployment;
class HttpListener;
class QTcpSocket;

// The reference service: the whole API, the update document and the web pages on loopback,
// with switches that make it misbehave so that the client's fault handling meets real faults.
class ReferenceService : public QObject {
    Q_OBJECT
  public:
    enum class Fault {
        None,       // answer normally
        Hang,       // accept the request and never answer
        Slow,       // answer normally after a delay
        Status500,  // HTTP 500
        Garbage,    // HTTP 200 with a body that is not JSON
        Drop,       // close the connection without answering
    };
    using Request = HttpExchange;

    // Keys from the deployment settings.
    explicit ReferenceService(const Deployment& deployment, QObject* parent = nullptr);
    ReferenceService(const QByteArray& signKey, const QByteArray& decryptKey,
                     QObject* parent = nullptr);
    ~ReferenceService() override;

    // Listens on 127.0.0.1; 0 picks a free port. Gives the port, or 0 when it cannot listen.
    // `address` must be a loopback address; tests give each program its own 127.0.0.x.
    quint16 listen(quint16 port = 0,
                   const QHostAddress& address = QHostAddress(QHostAddress::LocalHost));
    quint16 port() const { return port_; }
    QString baseUrl() const;  // "http://127.0.0.1:<port>"

    // Keeps accounts, tokens, devices and orders in this JSON file (read now, written on change).
    bool openState(const QString& path, QString* error = nullptr);

    void setEncrypted(bool on) { settings_.encrypted = on; }
    // Applies `fault` to every path that starts with `pathPrefix` (empty: every path). The most
    // specific prefix wins; Fault::None removes the switch for that prefix.
    void setFault(Fault fault, const QString& pathPrefix = QString(), int slowMs = 3000);
    void clearFaults() { faults_.clear(); }
    void setDeviceLimit(int n) { settings_.deviceLimit = n; }
    void setTimeWindowSeconds(int s) { settings_.timeWindowSeconds = s; }
    void setUpdateDocument(const QByteArray& rawBody) { settings_.updateDocument = rawBody; }
    void setOmitConnectData(bool on) { settings_.omitConnectData = on; }
    // Answers the API `path` with this code and entities once the signature and token checks
    // have passed (malformed plans, a payment page that is not a web address, ...).
    void setCannedReply(const QString& path, int code, const QJsonValue& entities) {
        settings_.cannedReplies.insert(path, {code, entities});
    }
    // Serves `body` at the plain `path` (icons that are garbage, huge or not SVG).
    void setCannedPage(const QString& path, const QByteArray& contentType, const QByteArray& body) {
        settings_.cannedPages.insert(path, {contentType, body});
    }
    void clearCanned() {
        settings_.cannedReplies.clear();
        settings_.cannedPages.clear();
    }
    // Lines are carried by this VMess server instead of leaving from this machine.
    void setLineExit(const CoreConfigBuilder::LineExit& exit) { settings_.lineExit = exit; }
    // Lists `n` lines (the catalogue's, repeated under numbered ids and names) for load tests;
    // the copies cannot be connected to. 0 lists the catalogue as it is.
    void setLineCount(int n) { settings_.lineCount = n; }

    // Account helpers for tests. createAccount gives the new uid (0 when the e-mail is taken).
    qint64 createAccount(const QString& email, const QString& password, qint64 expiresAt);
    // A live token for the account, as a sign-in from device `did` would give; empty if unknown.
    QString issueToken(const QString& email, const QString& did = QString());
    void expireToken(const QString& token);
    QString lastVerificationCode(const QString& email) const;
    // Subscription end (Unix seconds) of the account, or -1 when there is none.
    qint64 accountExpiry(const QString& email);
    int deviceCount(const QString& email);

    // Account-screen data for tests and demos (reference_service_account.cpp).
    // Binds a device as a sign-in from it would; false when the account is unknown.
    bool addDevice(const QString& email, const QString& did, const QString& name,
                   const QString& os);
    void setReferralRecord(const QString& email, int invitedNumber, qint64 receivedTime);
    // The notice list served from now on, as given (any JSON, for fault tests).
    void setNotices(const QJsonArray& notices) { settings_.notices = notices; }

    // The last requests received, oldest first, whatever their fate.
    QList<Request> requests() const { return requests_; }
    Request lastRequest() const { return requests_.isEmpty() ? Request() : requests_.last(); }
    void clearRequests() { requests_.clear(); }
    void setRequestHistorySize(int n) { historySize_ = qMax(1, n); }

  signals:
    // One line for the console: requests (method, path, status, code) and verification codes.
    void logLine(const QString& line);

  private:
    struct FaultRule {
        QString prefix;
        Fault fault = Fault::None;
        int slowMs = 0;
    };
    void handle(const HttpExchange& request, QTcpSocket* socket);
    const FaultRule* faultFor(const QString& path) const;
    void record(const HttpExchange& request);

    ServiceSettings settings_;
    ServiceStore store_;
    ApiRouter router_;
    std::unique_ptr<HttpListener> listener_;
    QList<FaultRule> faults_;
    QList<Request> requests_;
    int historySize_ = 50;
    QHostAddress address_{QHostAddress::LocalHost};
    quint16 port_ = 0;

    friend class HttpListener;
};
