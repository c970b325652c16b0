/*
 * Answers each request by its path: those under /api/ go through a chain of checks to an endpoint
 * handler, the rest to plain pages. The chain is path and method, common parameters, signature,
 * time, token, then a canned reply or the handler; the first failure decides the answer. A handler
 * only returns a Reply, which envelope() turns into the JSON body and encrypts if so configured.
 * Time is passed in as seconds, so no code here reads the clock. Orders and accounts live in the
 * shared store, where payPage() completes what the order handler began.
 */
#include "api_router.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include "service_catalogue.h"
#include "service_crypto.h"

namespace {

// English wording of the codes this service sends, for the envelope's description.
QString describe(int code) {
    // A code without wording here gives an empty description, which is also what a canned reply
    // with an unlisted code carries.
    switch (code) {
        case 200:
            return QStringLiteral("success");
        case 1001:
            return QStringLiteral("The server cannot validate the signatures");
        case 1002:
            return QStringLiteral("The server cannot validate the token");
        case 1003:
            return QStringLiteral("The token is expired");
        case 1004:
            return QStringLiteral("The signatures is expired");
        case 10000:
            return QStringLiteral("The email does not exist");
        case 10001:
            return QStringLiteral("The password is incorrect");
        case 10002:
            return QStringLiteral("The password format is incorrect");
        case 10003:
            return QStringLiteral("The email format is incorrect");
        case 10004:
            return QStringLiteral("The email has been registered");
        case 10006:
            return QStringLiteral("This email request is too frequent");
        case 10007:
            return QStringLiteral("Invitation code is incorrect");
        case 10008:
            return QStringLiteral("The email verification code is incorrect");
        case 10011:
            return QStringLiteral("The account has expired");
        case 10018:
            return QStringLiteral("This account has reached the upper limit of devices");
        case 10020:
            return QStringLiteral("Payment method does not exist");
        case 20021:
            return QStringLiteral("pid, invalid parameter");
        case 20036:
            return QStringLiteral("The line is unavailable or does not exist");
        default:
            return QString();
    }
}

// JSON text of any value; QJsonDocument holds only objects and arrays.
QByteArray jsonText(const QJsonValue& v) {
    if (v.isObject()) return QJsonDocument(v.toObject()).toJson(QJsonDocument::Compact);
    if (v.isArray()) return QJsonDocument(v.toArray()).toJson(QJsonDocument::Compact);
    // A scalar is wrapped in an array, written, and stripped of its two brackets: true becomes
    // [true] and then true. Compact output matters, because indented text would leave line breaks
    // and spaces behind.
    const QByteArray wrapped = QJsonDocument(QJsonArray{v}).toJson(QJsonDocument::Compact);
    return wrapped.mid(1, wrapped.size() - 2);
}

QString pageHtml(const QString& title, const QString& body) {
    // Both texts are escaped because the 404 page shows the requested path. The two-argument arg()
    // fills both places in one pass, so a %2 inside the title is not replaced by the body.
    return QStringLiteral(
               "<!doctype html><html><head><meta charset=\"utf-8\"><title>%1</title></head>"
               "<body><h1>%1</h1><p>%2</p></body></html>")
        .arg(title.toHtmlEscaped(), body.toHtmlEscaped());
}

}  // namespace

// Paths match exactly, and one path may stand here once per method, as the devices path does. The
// third column makes api() demand a live token and fill Call::user; a handler that dereferences
// c.user must have true here, or it meets a null pointer.
const ApiRouter::Endpoint ApiRouter::kEndpoints[] = {
    {"POST", "/api/v1/user/login", false, &ApiRouter::login},
    {"POST", "/api/v1/user/register", false, &ApiRouter::registerAccount},
    {"POST", "/api/v1/user/send_verify", false, &ApiRouter::sendVerify},
    {"POST", "/api/v1/user/password/reset", false, &ApiRouter::resetPassword},
    {"POST", "/api/v1/user/password/modify", true, &ApiRouter::modifyPassword},
    {"GET", "/api/v1/user/islogin", true, &ApiRouter::isLogin},
    {"GET", "/api/v1/user/info", true, &ApiRouter::info},
    {"GET", "/api/v1/user/notice", false, &ApiRouter::notices},
    {"GET", "/api/v1/user/invite/code", true, &ApiRouter::inviteCode},
    {"GET", "/api/v1/user/lines", true, &ApiRouter::lines},
    {"POST", "/api/v1/user/line/connect", true, &ApiRouter::lineConnect},
    {"GET", "/api/v1/user/devices", true, &ApiRouter::devices},
    {"DELETE", "/api/v1/user/devices", true, &ApiRouter::deleteDevice},
    {"GET", "/api/v1/user/plan", false, &ApiRouter::plans},
    {"GET", "/api/v1/user/payment/methods", false, &ApiRouter::paymentMethods},
    {"POST", "/api/v1/user/order", true, &ApiRouter::order},
};

// The store and the settings are kept by reference, so both must outlive the router, and a setting
// changed later counts from the next request.
ApiRouter::ApiRouter(ServiceStore& store, const ServiceSettings& settings, Log log)
    : store_(store), settings_(settings), log_(std::move(log)) {}

const QStringList& ApiRouter::commonParameters() {
    static const QStringList names{"aff", "did", "country", "language", "os",
                                   "osv", "dn",  "version", "sign",     "_t"};
    return names;
}

HttpAnswer ApiRouter::route(const HttpExchange& request, qint64 now) {
    if (request.path.startsWith(QLatin1String("/api/"))) return api(request, now);
    return site(request, now);
}

HttpAnswer ApiRouter::api(const HttpExchange& request, qint64 now) {
    const Endpoint* endpoint = nullptr;
    bool pathKnown = false;
    // The loop does not stop at the first matching path, since a later row may hold the same path
    // with another method. A known path with the wrong method gives 405, an unknown path 404, both
    // as plain text without an envelope.
    for (const auto& e : kEndpoints) {
        if (request.path != QLatin1String(e.path)) continue;
        pathKnown = true;
        if (request.method == e.method) endpoint = &e;
    }
    if (!endpoint) {
        return pathKnown ? HttpAnswer::text(405, "method not allowed\n")
                         : HttpAnswer::text(404, "no such endpoint\n");
    }

    // Only presence is tested here. The list includes sign and _t, so a request without them ends
    // here, before the signature is computed.
    for (const QString& name : commonParameters()) {
        if (!request.hasQuery(name)) return envelope(403, request.path, {1001, {}}, now);
    }
    const QString t = request.queryValue(QStringLiteral("_t"));
    // The signed text is method, path, _t and key joined without separators. For a GET of
    // /api/v1/user/info with _t=1000 it is GET/api/v1/user/info1000 followed by the key, so the
    // client must build exactly these bytes.
    const QByteArray expected = ServiceCrypto::md5Hex(request.method + request.path.toUtf8() +
                                                      t.toUtf8() + settings_.signKey);
    bool numeric = false;
    const qint64 sentAt = t.toLongLong(&numeric);
    // A failed toLongLong() yields 0, so the flag is needed to tell a malformed _t from a real
    // zero.
    if (!numeric || request.queryValue(QStringLiteral("sign")).toLatin1() != expected) {
        return envelope(403, request.path, {1001, {}}, now);
    }
    // Works in both directions, so a client clock that runs ahead is refused like one that lags.
    // With the default of 300, a difference of 300 seconds passes and 301 does not. A wrong
    // signature is reported first, even on an old request.
    if (qAbs(now - sentAt) > settings_.timeWindowSeconds) {
        return envelope(403, request.path, {1004, {}}, now);
    }

    // The call holds a reference to the request and is used only while this function runs. Its
    // user stays null unless the token check below fills it.
    Call call{request, request.jsonBody(), nullptr,
              QString::fromUtf8(request.header("Authorization")), now};
    if (endpoint->needsUser) {
        switch (store_.checkToken(call.token, now, &call.user)) {
            case ServiceStore::TokenState::Missing:
                // Asking whether one is signed in without a token is an honest question, not
                // a bad token: "no" without an error, so a fresh start shows no message.
                if (endpoint->handler == &ApiRouter::isLogin) {
                    return envelope(200, request.path, {200, {}, false}, now);
                }
                // On the other endpoints a missing token gets the same answer as an unknown one.
                [[fallthrough]];
            case ServiceStore::TokenState::Unknown:
                return envelope(403, request.path, {1002, {}}, now);
            case ServiceStore::TokenState::Expired:
                return envelope(403, request.path, {1003, {}}, now);
            case ServiceStore::TokenState::Live:
                break;
        }
    }
    // Looked up after the checks, so a canned path still needs a valid signature and, where the
    // table says so, a live token. The canned code goes out with HTTP status 200, whatever it is.
    if (const auto canned = settings_.cannedReplies.constFind(request.path);
        canned != settings_.cannedReplies.constEnd()) {
        return envelope(200, request.path, {canned->first, canned->second}, now);
    }
    // Handler failures also travel with HTTP 200 and are told apart by the envelope's code; 403 is
    // kept for the checks above.
    return envelope(200, request.path, (this->*endpoint->handler)(call), now);
}

HttpAnswer ApiRouter::envelope(int httpStatus, const QString& path, const Reply& reply,
                               qint64 now) const {
    const bool ok = reply.code == 200;
    QJsonValue entities = reply.entities;
    // Only a successful answer that has entities is encrypted. The encrypted field below reports
    // this for each answer, so an error is marked false even when encryption is switched on.
    const bool encrypt = settings_.encrypted && ok && !entities.isNull() && !entities.isUndefined();
    if (encrypt) {
        entities = QString::fromLatin1(
            ServiceCrypto::encryptToBase64(jsonText(entities), settings_.decryptKey));
    }
    // The action is the path from its fourth section on: /api/v1/user/login gives user/login.
    // Undefined entities are turned into null, because a QJsonObject drops a key whose value is
    // undefined.
    const QJsonObject body{{"status", ok},
                           {"code", reply.code},
                           {"result", reply.result.value_or(ok)},
                           {"action", path.section(QLatin1Char('/'), 3)},
                           {"description", describe(reply.code)},
                           {"cursor", ""},
                           {"uri", path},
                           {"entities", entities.isUndefined() ? QJsonValue() : entities},
                           {"timestamp", now},
                           {"organization", "Vantiro"},
                           {"application", "vantiro-service"},
                           {"encrypted", encrypt}};
    HttpAnswer a;
    a.status = httpStatus;
    a.body = QJsonDocument(body).toJson(QJsonDocument::Compact);
    a.envelopeCode = reply.code;
    return a;
}

HttpAnswer ApiRouter::site(const HttpExchange& request, qint64 now) {
    if (request.method != "GET") return HttpAnswer::text(405, "method not allowed\n");
    const QString& path = request.path;
    // Tested before the canned pages, so a canned entry for this path has no effect; an entry for
    // any path further down, /update included, wins over the built-in page.
    if (path == QLatin1String("/generate_204")) return HttpAnswer::text(204, {});
    if (const auto canned = settings_.cannedPages.constFind(path);
        canned != settings_.cannedPages.constEnd()) {
        HttpAnswer a;
        a.contentType = canned->first;
        a.body = canned->second;
        return a;
    }
    if (path == QLatin1String("/update")) {
        return HttpAnswer::text(200, settings_.updateDocument.isEmpty()
                                         ? ServiceCatalogue::defaultUpdateDocument(request.origin())
                                         : settings_.updateDocument);
    }
    if (path.startsWith(QLatin1String("/icons/")) && path.endsWith(QLatin1String(".svg"))) {
        // Cuts the 7 characters of /icons/ and the 4 of .svg, so /icons/card.svg asks for card. An
        // empty result falls through to the page lookup and the 404 below.
        const QByteArray svg = ServiceCatalogue::paymentIconSvg(path.mid(7).chopped(4));
        if (!svg.isEmpty()) {
            HttpAnswer a;
            a.contentType = "image/svg+xml";
            a.body = svg;
            return a;
        }
    }
    if (path.startsWith(QLatin1String("/pay/"))) return payPage(path.mid(5), now);
    if (const auto page = ServiceCatalogue::page(path)) return HttpAnswer::html(200, *page);
    return HttpAnswer::html(404, pageHtml(QStringLiteral("Not found"), path));
}

HttpAnswer ApiRouter::payPage(const QString& outTradeNo, qint64 now) {
    ServiceStore::Order* o = store_.order(outTradeNo);
    if (!o) {
        return HttpAnswer::html(
            404, pageHtml(QStringLiteral("Payment"), QStringLiteral("Order does not exist.")));
    }
    // Checked before any time is added, so loading the page again does not extend the account
    // twice.
    if (o->paid) {
        return HttpAnswer::html(
            200, pageHtml(QStringLiteral("Payment"), QStringLiteral("Order has been paid.")));
    }
    ServiceStore::Account* a = store_.accountByUid(o->uid);
    const ServiceCatalogue::Plan* plan = ServiceCatalogue::plan(o->pid);
    // The account or plan may be unknown although the order exists; nothing has been changed at
    // this point, so the order stays unpaid.
    if (!a || !plan) {
        return HttpAnswer::html(
            404, pageHtml(QStringLiteral("Payment"), QStringLiteral("Order does not exist.")));
    }
    o->paid = true;
    // Time is added to what is left, or to now once the account has run out. With 2 days left a
    // 30-day plan gives 32 days; an account that ended last week gets 30 from now.
    a->expiredAt = qMax(now, a->expiredAt) + plan->seconds;
    log_(QStringLiteral("order %1 paid").arg(outTradeNo));
    const QString until =
        QDateTime::fromSecsSinceEpoch(a->expiredAt).toString(QStringLiteral("yyyy-MM-dd HH:mm"));
    return HttpAnswer::html(
        200, pageHtml(QStringLiteral("Payment complete"),
                      QStringLiteral("Thank you. Your subscription now runs until %1. You can "
                                     "close this page and refresh your account.")
                          .arg(until)));
}

// An empty token is written as null, which resetPassword() uses to hand out none. The moment of
// expiry itself already counts as expired, the same limit lineConnect() applies.
QJsonObject ApiRouter::userInfo(const ServiceStore::Account& a, const QString& token,
                                const QString& origin, qint64 now) const {
    return QJsonObject{
        {"uid", a.uid},
        {"email", a.email},
        {"token", token.isEmpty() ? QJsonValue() : QJsonValue(token)},
        {"expired_at", a.expiredAt},
        {"invite_code", a.inviteCode},
        {"invite_link", QStringLiteral("%1/home.html?aff=%2").arg(origin, a.inviteCode)},
        {"expired", a.expiredAt <= now}};
}

// A did already bound only has its name and system refreshed; it keeps its creation time and takes
// no new place, so a known device gets in even when the account is full.
bool ApiRouter::bindDevice(ServiceStore::Account& a, const HttpExchange& request, qint64 now) {
    const QString did = request.queryValue(QStringLiteral("did"));
    for (auto& d : a.devices) {
        if (d.did == did) {
            d.name = request.queryValue(QStringLiteral("dn"));
            d.os = request.queryValue(QStringLiteral("os"));
            return true;
        }
    }
    // With a limit of 3, the third device is still added and a fourth with a new did is refused.
    if (a.devices.size() >= settings_.deviceLimit) return false;
    a.devices.append({did, request.queryValue(QStringLiteral("dn")),
                      request.queryValue(QStringLiteral("os")), now});
    return true;
}
