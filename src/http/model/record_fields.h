/*
 * Turns a tuple of key and member-pointer pairs into JSON reading and writing for a record struct.
 * read() and write() unpack the tuple with std::apply and fold over its entries, while text() and
 * fromValue() go through the record's own write() and fromJson().
 */
#pragma once

#include <QJsonObject>
#include <QString>
#include <optional>
#include <tuple>

#include "http/model/json_read.h"
#include "http/model/json_writer.h"

// A record's keys in wire order, each bound to its field, so that reading and writing walk the
// same one list and cannot drift apart.
namespace record_fields {

template <class R, class M>
struct Field {
    // A view, not a copy: the key text must outlive the table, as a u"" literal does.
    QStringView key;
    M R::*member;
};

template <class R, class M>
constexpr Field<R, M> field(QStringView key, M R::*member) {
    return {key, member};
}

template <class R, class... Fs>
std::optional<R> read(const QJsonObject& o, QString* err, const std::tuple<Fs...>& fields) {
    R record{};
    QString error;
    const bool ok = std::apply(
        [&](const auto&... f) {
            // The && fold runs left to right and stops at the first member that fails, so error
            // describes that one and later fields stay unread.
            return (json_read::readMember(o, f.key, record.*(f.member), &error) && ...);
        },
        fields);
    if (!ok) {
        if (err) *err = error;
        return std::nullopt;
    }
    return record;
}

template <class R, class... Fs>
void write(JsonWriter& w, const R& record, const std::tuple<Fs...>& fields) {
    w.beginObject();
    std::apply([&](const auto&... f) { (w.member(f.key, record.*(f.member)), ...); }, fields);
    w.endObject();
}

template <class R>
QByteArray text(const R& record) {
    JsonWriter w;
    record.write(w);
    return w.take();
}

template <class R>
std::optional<R> fromValue(const QJsonValue& v, QString* err) {
    if (!json_read::requireObject(v, err)) return std::nullopt;
    return R::fromJson(v.toObject(), err);
}

}  // namespace record_fields
