#pragma once

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QtTest>

#include "config/pref_keys.h"
#include "config/preferences.h"
#include "http/model/payload_records.h"
#include "http/session.h"
#include "reference_service.h"

// Shared by the renewal tests: signing a user in against the service, and request counts.
namespace renewal_fixture {

inline const QString kPlanPath = QStringLiteral("/api/v1/user/plan");
inline const QString kMethodsPath = QStringLiteral("/api/v1/user/payment/methods");
inline const QString kOrderPath = QStringLiteral("/api/v1/user/order");

// A fresh account on the service, stored as the signed-in one. Gives its e-mail.
inline QString signIn(ReferenceService& service, int n) {
    const QString email = QStringLiteral("buyer%1@example.com").arg(n);
    const qint64 uid =
        service.createAccount(email, QStringLiteral("secret1"), QDateTime::currentSecsSinceEpoch());
    UserInfo user;
    user.uid = uid;
    user.email = email;
    user.token = service.issueToken(email);
    user.expired_at = QDateTime::currentSecsSinceEpoch();
    Session::storeSignIn(user);
    return email;
}

inline int requestsTo(const ReferenceService& service, const QString& path) {
    int n = 0;
    for (const auto& r : service.requests()) n += r.path == path;
    return n;
}

// The plan ids sent with the orders so far, in order.
inline QList<qint64> orderedPids(const ReferenceService& service) {
    QList<qint64> out;
    for (const auto& r : service.requests()) {
        if (r.path == kOrderPath) out << r.jsonBody().value(QLatin1String("pid")).toInteger(-1);
    }
    return out;
}

inline QJsonObject plan(qint64 pid, double price, const QString& unit = QStringLiteral("month")) {
    return {{"pid", pid},        {"lifetime", "1"},       {"price", price}, {"timeunit", unit},
            {"currency", "CNY"}, {"currencysymbol", "¥"}, {"identity", ""}, {"checked", false}};
}

inline QJsonArray plans(int count) {
    QJsonArray out;
    for (int i = 1; i <= count; ++i) out.append(plan(100 + i, 1000.0 * i));
    return out;
}

inline QString jsonText(const QJsonArray& a) {
    return QString::fromUtf8(QJsonDocument(a).toJson(QJsonDocument::Compact));
}

}  // namespace renewal_fixture
