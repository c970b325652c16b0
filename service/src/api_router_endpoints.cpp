// The endpoint handlers of ApiRouter; dispatch and checks live in api_router.cpp.
#include <QJsonArray>
#include <QJsonObject>
#include <QRegularExpression>

#include "api_router.h"
#include "core_config_builder.h"
#include "service_catalogue.h"
#include "service_crypto.h"

namespace {

// These durations are in seconds, like Call::now and expiredAt, so they can be added directly; the
// trial is 259200.
constexpr qint64 kDay = 24 * 3600;
constexpr qint64 kTrial = 3 * kDay;
constexpr qint64 kReferralBonus = kDay;
constexpr int kMinPassword = 6;

bool validEmail(const QString& email) {
    static const QRegularExpression re(
        QStringLiteral(R"(^[^@\s"]{1,64}@[A-Za-z0-9-]+(\.[A-Za-z0-9-]+)*\.[A-Za-z]{2,}$)"));
    return email.size() < 255 && re.match(email).hasMatch();
}

// A missing key and a value that is not a string both give an empty string, so a password sent as
// the number 123456 fails the length check.
QString field(const QJsonObject& body, const char* key) {
    return body.value(QLatin1String(key)).toString();
}

}  // namespace

// Serves sign-up and password reset alike, so it does not look at whether the address has an
// account. The reply never carries the code, which goes to the log instead.
ApiRouter::Reply ApiRouter::sendVerify(Call& c) {
    const QString email = field(c.body, "email").trimmed();
    if (!validEmail(email)) return {10003, {}};
    const auto issuedAt = store_.codeIssuedAt(email);
    // Checked before a new code is issued, so a refused request leaves the earlier issue time
    // alone. With the default of 60, a repeat after 59 seconds is refused and one after 60 is
    // accepted.
    if (issuedAt && c.now - *issuedAt < settings_.codeResendSeconds) return {10006, {}};
    const QString code = store_.issueCode(email, c.now);
    log_(QStringLiteral("verification code for %1: %2").arg(email, code));
    return {200, {}};
}

// Every refusal comes before the first change to the store, so a mistyped password or invitation
// code does not use up the verification code.
ApiRouter::Reply ApiRouter::registerAccount(Call& c) {
    const QString email = field(c.body, "email").trimmed();
    const QString password = field(c.body, "password");
    const QString invite = field(c.body, "invite_code").trimmed();
    if (!validEmail(email)) return {10003, {}};
    if (store_.accountByEmail(email)) return {10004, {}};
    if (!store_.checkCode(email, field(c.body, "email_code").trimmed(), c.now)) {
        return {10008, {}};
    }
    if (password.size() < kMinPassword || password != field(c.body, "password2")) {
        return {10002, {}};
    }
    ServiceStore::Account* inviter = nullptr;
    // An empty invitation code means none was given, while one that matches no account stops the
    // sign-up.
    if (!invite.isEmpty()) {
        inviter = store_.accountByInviteCode(invite);
        if (!inviter) return {10007, {}};
    }
    // From here on nothing refuses the request, so the code is dropped and cannot register or
    // reset a second time.
    store_.dropCode(email);
    if (inviter) {
        inviter->invitedNumber += 1;
        inviter->receivedTime += kReferralBonus;
        // An inviter with 5 days left now has 6; one whose time has run out gets one day from now.
        // The inviter is settled before addAccount() and the pointer is not used after it.
        inviter->expiredAt = qMax(c.now, inviter->expiredAt) + kReferralBonus;
    }
    ServiceStore::Account& a = store_.addAccount(email, password, c.now + kTrial);
    bindDevice(a, c.request, c.now);
    const QString token =
        store_.issueToken(a.uid, c.request.queryValue(QStringLiteral("did")), c.now);
    return {200, userInfo(a, token, c.request.origin(), c.now)};
}

ApiRouter::Reply ApiRouter::login(Call& c) {
    ServiceStore::Account* a = store_.accountByEmail(field(c.body, "email").trimmed());
    if (!a) return {10000, {}};
    if (!ServiceCrypto::checkPassword(field(c.body, "password"), a->passwordHash))
        return {10001, {}};
    // The device is bound before the token is issued, so one turned away by the limit gets no
    // token.
    if (!bindDevice(*a, c.request, c.now)) return {10018, {}};
    const QString token =
        store_.issueToken(a->uid, c.request.queryValue(QStringLiteral("did")), c.now);
    return {200, userInfo(*a, token, c.request.origin(), c.now)};
}

// Works without a token: the emailed code stands in for it. No device is bound and the token in
// the answer is null, so the client has to log in with the new password afterwards.
ApiRouter::Reply ApiRouter::resetPassword(Call& c) {
    const QString email = field(c.body, "email").trimmed();
    const QString password = field(c.body, "password");
    if (!validEmail(email)) return {10003, {}};
    ServiceStore::Account* a = store_.accountByEmail(email);
    if (!a) return {10000, {}};
    if (!store_.checkCode(email, field(c.body, "email_code").trimmed(), c.now)) {
        return {10008, {}};
    }
    if (password.size() < kMinPassword || password != field(c.body, "password2")) {
        return {10002, {}};
    }
    store_.dropCode(email);
    store_.setPassword(*a, password);
    return {200, userInfo(*a, QString(), c.request.origin(), c.now)};
}

// The account is the one the token belongs to, which api() has already filled in. The answer
// repeats the caller's token instead of issuing another.
ApiRouter::Reply ApiRouter::modifyPassword(Call& c) {
    const QString password = field(c.body, "password");
    if (password.size() < kMinPassword || password != field(c.body, "password2")) {
        return {10002, {}};
    }
    store_.setPassword(*c.user, password);
    return {200, userInfo(*c.user, c.token, c.request.origin(), c.now)};
}

// Runs only with a live token, since api() answers a missing one itself. Unlike info(), which
// returns the token it was called with, this issues a new one for the calling device.
ApiRouter::Reply ApiRouter::isLogin(Call& c) {
    // A fresh token replaces the stored one; the old one stays valid for calls still under way.
    const QString token =
        store_.issueToken(c.user->uid, c.request.queryValue(QStringLiteral("did")), c.now);
    return {200, userInfo(*c.user, token, c.request.origin(), c.now)};
}

ApiRouter::Reply ApiRouter::info(Call& c) {
    return {200, userInfo(*c.user, c.token, c.request.origin(), c.now)};
}

ApiRouter::Reply ApiRouter::notices(Call& c) {
    // The optional decides, not the length: an empty array that is set replaces the catalogue with
    // no notices at all.
    if (settings_.notices) return {200, *settings_.notices};
    return {200, ServiceCatalogue::noticesJson(c.request.origin(), c.now)};
}

// The count and the received time are the totals registerAccount() keeps for the inviter;
// received_time is in seconds, 86400 for each invited account.
ApiRouter::Reply ApiRouter::inviteCode(Call& c) {
    const ServiceStore::Account& a = *c.user;
    return {200, QJsonObject{
                     {"code", a.inviteCode},
                     {"link",
                      QStringLiteral("%1/home.html?aff=%2").arg(c.request.origin(), a.inviteCode)},
                     {"msg", "Invite a friend: you both get a day of service for free."},
                     {"expired_at", a.expiredAt},
                     {"invited_number", a.invitedNumber},
                     {"received_time", a.receivedTime}}};
}

ApiRouter::Reply ApiRouter::lines(Call&) {
    QJsonArray out;
    const QList<ServiceCatalogue::Line>& all = ServiceCatalogue::lines();
    for (const auto& l : all) out.append(ServiceCatalogue::lineJson(l));
    // Goes round the real lines until the count is reached: with 3 lines and a lineCount of 5, i =
    // 3 copies the first and i = 4 the second. The index in the suffix keeps the lids apart. A
    // lineCount at or below the real number adds nothing.
    for (int i = int(all.size()); i < settings_.lineCount; ++i) {
        ServiceCatalogue::Line copy = all.at(i % all.size());
        copy.lid += QStringLiteral("-copy%1").arg(i);
        copy.name += QStringLiteral(" %1").arg(i);
        out.append(ServiceCatalogue::lineJson(copy));
    }
    return {200, out};
}

ApiRouter::Reply ApiRouter::lineConnect(Call& c) {
    const ServiceCatalogue::Line* line = ServiceCatalogue::line(field(c.body, "lid"));
    // The line is judged before the subscription, so an expired account asking for an offline line
    // hears about the line.
    if (!line || !line->online) return {20036, {}};
    if (c.user->expiredAt <= c.now) return {10011, {}};
    CoreConfigBuilder::Request r;
    // Anything but the exact word global, a missing mode included, becomes auto; interfaces falls
    // back to proxy in the same way.
    r.mode = field(c.body, "mode") == QLatin1String("global") ? QStringLiteral("global")
                                                              : QStringLiteral("auto");
    // Only the JSON number 1 switches blocking on; true or the string "1" reads as 0.
    r.blockAds = c.body.value(QLatin1String("ads")).toInt() == 1;
    r.interfaces = field(c.body, "interfaces") == QLatin1String("tun") ? QStringLiteral("tun")
                                                                       : QStringLiteral("proxy");
    r.country = c.request.queryValue(QStringLiteral("country"));
    r.exit = settings_.lineExit;
    QJsonObject answer = ServiceCatalogue::lineJson(*line);
    // The configuration is inserted as a string holding its text, not as a nested object, beside
    // the fields of the line itself.
    if (!settings_.omitConnectData)
        answer.insert("data", QString::fromUtf8(CoreConfigBuilder::build(r)));
    return {200, answer};
}

ApiRouter::Reply ApiRouter::devices(Call& c) {
    QJsonArray out;
    for (const auto& d : c.user->devices) {
        out.append(
            QJsonObject{{"did", d.did}, {"name", d.name}, {"os", d.os}, {"create_at", d.createAt}});
    }
    return {200, out};
}

ApiRouter::Reply ApiRouter::deleteDevice(Call& c) {
    // Unbinding a device that is already gone leaves the account as asked, so it succeeds too.
    const QString did = field(c.body, "did");
    // Removing the entry also frees its place under the limit that bindDevice() enforces.
    c.user->devices.removeIf([&](const ServiceStore::Device& d) { return d.did == did; });
    return {200, {}};
}

ApiRouter::Reply ApiRouter::plans(Call&) {
    return {200, ServiceCatalogue::plansJson()};
}

ApiRouter::Reply ApiRouter::paymentMethods(Call& c) {
    return {200, ServiceCatalogue::paymentMethodsJson(c.request.origin())};
}

ApiRouter::Reply ApiRouter::order(Call& c) {
    const QJsonValue pid = c.body.value(QLatin1String("pid"));
    const ServiceCatalogue::Plan* plan =
        pid.isDouble() ? ServiceCatalogue::plan(pid.toInt()) : nullptr;
    if (!plan) return {20021, {}};
    const QString pm = field(c.body, "pm");
    if (!ServiceCatalogue::hasPaymentMethod(pm)) return {10020, {}};
    // The price comes from the catalogue, not from the request.
    const ServiceStore::Order& o = store_.addOrder(c.user->uid, plan->pid, pm, plan->price, c.now);
    // Opening pay_url leads to payPage(), which marks the order paid and adds the plan's time;
    // placing the order changes no expiry.
    return {200, QJsonObject{
                     {"out_trade_no", o.outTradeNo},
                     {"trade_no", ""},
                     {"pay_url", QStringLiteral("%1/pay/%2").arg(c.request.origin(), o.outTradeNo)},
                     {"prepay_id", ""},
                     {"data_string", ""},
                     {"amount", o.amount}}};
}
