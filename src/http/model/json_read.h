#pragma once

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>
#include <concepts>
#include <optional>

// A record that reads itself from a decoded JSON object.
template <class T>
concept JsonReadable = requires(const QJsonObject& o, QString* err) {
    { T::fromJson(o, err) } -> std::same_as<std::optional<T>>;
};

// Type checks shared by every record reader. A failed read describes where it failed as a path
// from the record's top ("entities[2].lid: expected string, got number"). The helpers that
// read one value give only the tail of that path after the key (": ...", ".lid: ...",
// "[2]: ..."), and the caller puts the key in front.
namespace json_read {

QString typeName(const QJsonValue& v);
// A JSON number with an integral value within qint64. The decoder already turns 3.0 and 1e2
// into integers, so those read as integers too; 2.5 and 1e20 do not.
std::optional<qint64> integer(const QJsonValue& v);
QString mismatch(const char* expected, const QJsonValue& got);

bool readValue(const QJsonValue& v, QString& out, QString* tail);
bool readValue(const QJsonValue& v, qint64& out, QString* tail);
bool readValue(const QJsonValue& v, bool& out, QString* tail);
// Any JSON number, integral or not.
bool readValue(const QJsonValue& v, double& out, QString* tail);

template <JsonReadable T>
bool readValue(const QJsonValue& v, T& out, QString* tail) {
    if (!v.isObject()) {
        *tail = mismatch("object", v);
        return false;
    }
    QString inner;
    std::optional<T> rec = T::fromJson(v.toObject(), &inner);
    if (!rec) {
        *tail = QLatin1Char('.') + inner;
        return false;
    }
    out = std::move(*rec);
    return true;
}

template <JsonReadable T>
bool readValue(const QJsonValue& v, QList<T>& out, QString* tail) {
    if (!v.isArray()) {
        *tail = mismatch("array", v);
        return false;
    }
    const QJsonArray a = v.toArray();
    QList<T> items;
    items.reserve(a.size());
    for (qsizetype i = 0; i < a.size(); ++i) {
        T item;
        QString inner;
        if (!readValue(a.at(i), item, &inner)) {
            *tail = QStringLiteral("[%1]").arg(i) + inner;
            return false;
        }
        items.append(std::move(item));
    }
    out = std::move(items);
    return true;
}

// Missing and null both leave `out` absent.
template <class T>
bool readMember(const QJsonObject& o, QStringView key, std::optional<T>& out, QString* err) {
    const QJsonValue v = o.value(key);
    out.reset();
    if (v.isUndefined() || v.isNull()) return true;
    T value{};
    QString tail;
    if (!readValue(v, value, &tail)) {
        if (err) *err = key.toString() + tail;
        return false;
    }
    out = std::move(value);
    return true;
}

// Any JSON value, kept as decoded; missing is held as null so that absent values compare equal.
inline bool readMember(const QJsonObject& o, QStringView key, QJsonValue& out, QString*) {
    const QJsonValue v = o.value(key);
    out = v.isUndefined() ? QJsonValue() : v;
    return true;
}

// The top of a body must be an object before any record can be read from it.
bool requireObject(const QJsonValue& v, QString* err);

}  // namespace json_read

// Reads a JSON array whose every element is an object record, e.g. a cached payload list.
template <JsonReadable T>
std::optional<QList<T>> readList(const QJsonArray& array, QString* err = nullptr) {
    QList<T> out;
    QString tail;
    if (!json_read::readValue(QJsonValue(array), out, &tail)) {
        if (err) *err = tail;
        return std::nullopt;
    }
    return out;
}

// The same from JSON text; text that is not a JSON array fails with a type error.
template <JsonReadable T>
std::optional<QList<T>> readListText(const QByteArray& json, QString* err = nullptr) {
    QJsonParseError parseError;
    const QJsonDocument doc = QJsonDocument::fromJson(json, &parseError);
    if (parseError.error != QJsonParseError::NoError) {
        if (err) *err = QStringLiteral("not JSON: ") + parseError.errorString();
        return std::nullopt;
    }
    if (!doc.isArray()) {
        if (err) *err = QStringLiteral("expected array at top level, got object");
        return std::nullopt;
    }
    return readList<T>(doc.array(), err);
}
