/*
 * Reads and writes the common wrapper of API answers, with one template serving every payload
 * type. Both directions are driven by the single table from fields(), which pairs JSON keys with
 * members, while the payload's own type handles what lies inside entities. The aliases name the
 * instantiations, and the extern declarations keep other sources from instantiating them again.
 */
#pragma once

#include <QJsonValue>
#include <QList>
#include <QString>
#include <optional>
#include <type_traits>

#include "http/model/payload_records.h"
#include "http/model/record_fields.h"

// The response envelope around every API answer, typed by what its `entities` holds. Keys not
// listed here (such as `encrypted`) are ignored when reading.
template <class E>
struct Envelope {
    // Result keeps `entities` as any decoded JSON value; absent is held as null.
    using Entities =
        std::conditional_t<std::is_same_v<E, QJsonValue>, QJsonValue, std::optional<E>>;

    std::optional<bool> status;
    std::optional<qint64> code;
    std::optional<bool> result;
    std::optional<QString> action;
    std::optional<QString> description;
    std::optional<QString> cursor;
    std::optional<QString> uri;
    // Starts as null for Result and as an empty optional for the typed envelopes. In a typed list,
    // an empty JSON array is a present list of no elements, which differs from a missing or null
    // one.
    Entities entities{};
    std::optional<qint64> timestamp;
    std::optional<QString> organization;
    std::optional<QString> application;

    // Compares member by member: two absent fields are equal, but an absent code differs from a
    // code of 0.
    bool operator==(const Envelope&) const = default;

    static std::optional<Envelope> fromJson(const QJsonObject& o, QString* typeError = nullptr) {
        return record_fields::read<Envelope>(o, typeError, fields());
    }
    // For a value whose type is not yet known, such as the body HttpClient completes with, which
    // may be a string when the answer was not JSON.
    static std::optional<Envelope> fromJson(const QJsonValue& v, QString* typeError = nullptr) {
        return record_fields::fromValue<Envelope>(v, typeError);
    }
    void write(JsonWriter& w) const { record_fields::write(w, *this, fields()); }
    QByteArray toJsonText() const { return record_fields::text(*this); }

  private:
    // A member missing from this table would be neither read nor written, although operator==
    // would still compare it.
    static auto fields() {
        using record_fields::field;
        return std::make_tuple(
            field(u"status", &Envelope::status), field(u"code", &Envelope::code),
            field(u"result", &Envelope::result), field(u"action", &Envelope::action),
            field(u"description", &Envelope::description), field(u"cursor", &Envelope::cursor),
            field(u"uri", &Envelope::uri), field(u"entities", &Envelope::entities),
            field(u"timestamp", &Envelope::timestamp),
            field(u"organization", &Envelope::organization),
            field(u"application", &Envelope::application));
    }
};

using Result = Envelope<QJsonValue>;
using ResultUser = Envelope<UserInfo>;
using ResultLines = Envelope<QList<Line>>;
using ResultLine = Envelope<Line>;
using ResultDevices = Envelope<QList<Device>>;
using ResultPlan = Envelope<QList<Plan>>;
using ResultInviteCode = Envelope<InviteCode>;
using ResultNotice = Envelope<QList<Notice>>;
using ResultPaymentMethod = Envelope<QList<PaymentMethod>>;
using ResultOrder = Envelope<Order>;

// Compiled once, in envelope_records.cpp.
extern template struct Envelope<QJsonValue>;
extern template struct Envelope<UserInfo>;
extern template struct Envelope<QList<Line>>;
extern template struct Envelope<Line>;
extern template struct Envelope<QList<Device>>;
extern template struct Envelope<QList<Plan>>;
extern template struct Envelope<InviteCode>;
extern template struct Envelope<QList<Notice>>;
extern template struct Envelope<QList<PaymentMethod>>;
extern template struct Envelope<Order>;
