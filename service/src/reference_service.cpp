/*
 * Runs the service behind the listener: each request is recorded, checked against the fault rules
 * and, unless a fault ends it early, answered by the router. The account helpers work on the same
 * store that the router is given, and save after changing it. Delayed work runs on timers bound to
 * this object, so it is cancelled when the service is destroyed, and it reaches the client through
 * a guarded pointer because the socket may be gone by then.
 */
#include "reference_service.h"

#include <QDateTime>
#include <QPointer>
#include <QTcpSocket>
#include <QTimer>

#include "config/deployment.h"
#include "http_listener.h"

namespace {

// Writes unless the client has gone meanwhile: a late answer must never touch a dead socket.
void deliver(const QPointer<QTcpSocket>& socket, const QByteArray& bytes, bool closeAfter) {
    // The pointer turns null once the socket is deleted; the state check covers one that still
    // exists but is already closing.
    if (!socket || socket->state() != QAbstractSocket::ConnectedState) return;
    socket->write(bytes);
    // disconnectFromHost() lets the bytes written above drain first, whereas abort() would discard
    // them.
    if (closeAfter) socket->disconnectFromHost();
}

}  // namespace

ReferenceService::ReferenceService(const Deployment& deployment, QObject* parent)
    : ReferenceService(deployment.signKey.toUtf8(), deployment.decryptKey.toUtf8(), parent) {}

// Members are built in the order the class declares them, so settings_ and store_ exist before
// router_ receives them. Keep router_ declared after both.
ReferenceService::ReferenceService(const QByteArray& signKey, const QByteArray& decryptKey,
                                   QObject* parent)
    : QObject(parent),
      settings_{signKey, decryptKey},
      router_(store_, settings_, [this](const QString& line) { emit logLine(line); }) {}

// Defined here because the header only forward-declares HttpListener, and the unique_ptr needs the
// complete type to delete it.
ReferenceService::~ReferenceService() = default;

quint16 ReferenceService::listen(quint16 port, const QHostAddress& address) {
    // The listener is created once and reused. A second call opens a further port, and port() and
    // baseUrl() then describe the latest one; after a failed call the port is 0.
    if (!listener_) {
        listener_ = std::make_unique<HttpListener>(
            [this](const HttpExchange& request, QTcpSocket* socket) { handle(request, socket); });
    }
    address_ = address;
    port_ = listener_->listen(address, port);
    return port_;
}

QString ReferenceService::baseUrl() const {
    return QStringLiteral("http://%1:%2").arg(address_.toString()).arg(port_);
}

bool ReferenceService::openState(const QString& path, QString* error) {
    return store_.open(path, error);
}

void ReferenceService::setFault(Fault fault, const QString& pathPrefix, int slowMs) {
    // Dropping the old rule first keeps at most one per prefix: Slow and then Hang on "/api"
    // leaves just Hang, and None leaves nothing.
    faults_.removeIf([&](const FaultRule& r) { return r.prefix == pathPrefix; });
    if (fault != Fault::None) faults_.append({pathPrefix, fault, slowMs});
}

// Null means that no fault applies. The result points into faults_, so it must not be kept across
// a change to that list.
const ReferenceService::FaultRule* ReferenceService::faultFor(const QString& path) const {
    const FaultRule* best = nullptr;
    for (const auto& r : faults_) {
        // The longest match wins whatever the order of the list: with rules for "" and
        // "/api/user", the path "/api/user/info" takes the second. Two matches cannot be equally
        // long, since prefixes are unique.
        if (path.startsWith(r.prefix) && (!best || r.prefix.size() > best->prefix.size())) {
            best = &r;
        }
    }
    return best;
}

void ReferenceService::record(const HttpExchange& request) {
    // The oldest entries go first. A lowered history size takes effect here, at the next request.
    requests_.append(request);
    while (requests_.size() > historySize_) requests_.removeFirst();
}

void ReferenceService::handle(const HttpExchange& request, QTcpSocket* socket) {
    record(request);
    const QString what = QString::fromLatin1(request.method) + QLatin1Char(' ') + request.path;
    const QPointer<QTcpSocket> guarded(socket);
    const bool closeAfter = request.header("Connection").compare("close", Qt::CaseInsensitive) == 0;
    const FaultRule* rule = faultFor(request.path);
    const Fault fault = rule ? rule->fault : Fault::None;

    // Hang, Drop, Status500 and Garbage return before the router runs, so they change no account
    // state. Slow goes through the router at once and holds back only the bytes.
    switch (fault) {
        case Fault::Hang:
            emit logLine(what + QStringLiteral(" (hang)"));
            return;
        case Fault::Drop:
            emit logLine(what + QStringLiteral(" (drop)"));
            // Left to the event loop so that the socket is not torn down while the HTTP server is
            // still inside the call that delivered this request.
            QTimer::singleShot(0, this, [guarded] {
                if (guarded) guarded->abort();
            });
            return;
        case Fault::Status500:
            emit logLine(what + QStringLiteral(" 500 (fault)"));
            deliver(guarded, HttpAnswer::text(500, "internal error\n").toBytes(closeAfter),
                    closeAfter);
            return;
        case Fault::Garbage:
            emit logLine(what + QStringLiteral(" 200 (garbage)"));
            deliver(guarded,
                    HttpAnswer::html(200, QStringLiteral("<html>this is { not JSON"))
                        .toBytes(closeAfter),
                    closeAfter);
            return;
        case Fault::None:
        case Fault::Slow:
            break;
    }

    const HttpAnswer answer = router_.route(request, QDateTime::currentSecsSinceEpoch());
    // Comes before any byte is sent, so the save has been attempted by the time the client can act
    // on the answer.
    store_.saveIfChanged();
    QString line = what + QLatin1Char(' ') + QString::number(answer.status);
    if (answer.envelopeCode != 0) line += QStringLiteral(" code=%1").arg(answer.envelopeCode);
    if (fault == Fault::Slow) line += QStringLiteral(" (slow, %1 ms)").arg(rule->slowMs);
    emit logLine(line);

    const QByteArray bytes = answer.toBytes(closeAfter);
    if (fault == Fault::Slow) {
        // The delay is read now and the answer is captured by value, so changing or clearing the
        // fault rules during the wait does not affect this answer.
        QTimer::singleShot(rule->slowMs, this, [this, what, guarded, bytes, closeAfter] {
            emit logLine(what + (guarded ? QStringLiteral(" (slow answer sent)")
                                         : QStringLiteral(" (slow answer dropped: client gone)")));
            deliver(guarded, bytes, closeAfter);
        });
    } else {
        deliver(guarded, bytes, closeAfter);
    }
}

qint64 ReferenceService::createAccount(const QString& email, const QString& password,
                                       qint64 expiresAt) {
    // A taken address leaves the existing account as it is, including its password and expiry.
    if (store_.accountByEmail(email)) return 0;
    const qint64 uid = store_.addAccount(email, password, expiresAt).uid;
    store_.saveIfChanged();
    return uid;
}

QString ReferenceService::issueToken(const QString& email, const QString& did) {
    const ServiceStore::Account* a = store_.accountByEmail(email);
    if (!a) return {};
    const QString token = store_.issueToken(a->uid, did, QDateTime::currentSecsSinceEpoch());
    store_.saveIfChanged();
    return token;
}

void ReferenceService::expireToken(const QString& token) {
    store_.expireToken(token);
    store_.saveIfChanged();
}

QString ReferenceService::lastVerificationCode(const QString& email) const {
    return store_.lastCode(email);
}

qint64 ReferenceService::accountExpiry(const QString& email) {
    const ServiceStore::Account* a = store_.accountByEmail(email);
    return a ? a->expiredAt : -1;
}

int ReferenceService::deviceCount(const QString& email) {
    const ServiceStore::Account* a = store_.accountByEmail(email);
    // Zero stands both for an unknown account and for one without devices.
    return a ? int(a->devices.size()) : 0;
}
