#pragma once

#include <QByteArray>
#include <QHash>
#include <QJsonDocument>
#include <QJsonValue>
#include <QString>
#include <functional>
#include <optional>

#include "http/model/envelope_records.h"
#include "http/model/update_records.h"

// Every readable record by name, so that tables of JSON cases can say which record to read.
// A kind reads a JSON value as its record, writes it, checks that the written text reads back
// to an equal record, and gives that text; on failure it gives nothing and says why.
using KindReader = std::function<std::optional<QByteArray>(const QJsonValue&, QString*)>;

template <class T>
std::optional<QByteArray> readAndWrite(const QJsonValue& v, QString* err) {
    const std::optional<T> rec = T::fromJson(v, err);
    if (!rec) return std::nullopt;
    const QByteArray text = rec->toJsonText();
    QJsonParseError pe;
    const QJsonDocument doc = QJsonDocument::fromJson(text, &pe);
    if (pe.error != QJsonParseError::NoError) {
        *err = QStringLiteral("written text is not JSON: ") + QString::fromUtf8(text);
        return std::nullopt;
    }
    QString againErr;
    const std::optional<T> again = T::fromJson(doc.object(), &againErr);
    if (!again || !(*again == *rec)) {
        *err = QStringLiteral("written text does not read back equal: ") + QString::fromUtf8(text) +
               u' ' + againErr;
        return std::nullopt;
    }
    return text;
}

inline const QHash<QString, KindReader>& recordKinds() {
    static const QHash<QString, KindReader> kinds = {
        {QStringLiteral("UserInfo"), readAndWrite<UserInfo>},
        {QStringLiteral("Line"), readAndWrite<Line>},
        {QStringLiteral("Device"), readAndWrite<Device>},
        {QStringLiteral("Plan"), readAndWrite<Plan>},
        {QStringLiteral("InviteCode"), readAndWrite<InviteCode>},
        {QStringLiteral("Notice"), readAndWrite<Notice>},
        {QStringLiteral("PaymentMethod"), readAndWrite<PaymentMethod>},
        {QStringLiteral("Order"), readAndWrite<Order>},
        {QStringLiteral("UpdateItem"), readAndWrite<UpdateItem>},
        {QStringLiteral("Update"), readAndWrite<Update>},
        {QStringLiteral("Result"), readAndWrite<Result>},
        {QStringLiteral("ResultUser"), readAndWrite<ResultUser>},
        {QStringLiteral("ResultLines"), readAndWrite<ResultLines>},
        {QStringLiteral("ResultLine"), readAndWrite<ResultLine>},
        {QStringLiteral("ResultDevices"), readAndWrite<ResultDevices>},
        {QStringLiteral("ResultPlan"), readAndWrite<ResultPlan>},
        {QStringLiteral("ResultInviteCode"), readAndWrite<ResultInviteCode>},
        {QStringLiteral("ResultNotice"), readAndWrite<ResultNotice>},
        {QStringLiteral("ResultPaymentMethod"), readAndWrite<ResultPaymentMethod>},
        {QStringLiteral("ResultOrder"), readAndWrite<ResultOrder>},
    };
    return kinds;
}

// An envelope in wire order around `entities` (already JSON text).
inline QByteArray envelope(const QByteArray& entities) {
    return R"({"status":true,"code":200,"result":true,"action":"act","description":"desc",)"
           R"("cursor":"c1","uri":"/api/v1/x","entities":)" +
           entities + R"(,"timestamp":1700000000,"organization":"org","application":"app"})";
}
