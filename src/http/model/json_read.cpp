/*
 * Checks decoded JSON values against the type a record field expects, without converting between
 * types. Each reader either fills its output or leaves it untouched and describes the mismatch in
 * the tail, to which the templates in the header add keys and indexes as the failure travels
 * outwards.
 */
#include "http/model/json_read.h"

namespace json_read {

QString typeName(const QJsonValue& v) {
    switch (v.type()) {
        case QJsonValue::Null:
            return QStringLiteral("null");
        case QJsonValue::Bool:
            return QStringLiteral("bool");
        case QJsonValue::Double:
            return QStringLiteral("number");
        case QJsonValue::String:
            return QStringLiteral("string");
        case QJsonValue::Array:
            return QStringLiteral("array");
        case QJsonValue::Object:
            return QStringLiteral("object");
        case QJsonValue::Undefined:
            break;
    }
    return QStringLiteral("nothing");
}

// Begins with a colon so that a key can be put directly in front: reading the string "200" into an
// integer member named code gives "code: expected integer, got string".
QString mismatch(const char* expected, const QJsonValue& got) {
    return QStringLiteral(": expected %1, got %2").arg(QLatin1StringView(expected), typeName(got));
}

std::optional<qint64> integer(const QJsonValue& v) {
    if (!v.isDouble()) return std::nullopt;
    // toInteger falls back to its argument when the number is not an integral qint64; two
    // different fallbacks tell that case apart from a genuine 0 or 1.
    const qint64 a = v.toInteger(0);
    // For 2.5 the calls give 0 and 1, so it is rejected; for a real 0 both give 0.
    const qint64 b = v.toInteger(1);
    if (a != b) return std::nullopt;
    return a;
}

// The tail is written unchecked on failure, so callers must pass a valid pointer; this holds for
// the overloads below too.
bool readValue(const QJsonValue& v, QString& out, QString* tail) {
    if (!v.isString()) {
        *tail = mismatch("string", v);
        return false;
    }
    out = v.toString();
    return true;
}

// A number that is not a qint64 is reported by its value, since its type name would not explain
// the failure: 2.5 gives ": expected integer, got 2.5", a string gives ": expected integer, got
// string".
bool readValue(const QJsonValue& v, qint64& out, QString* tail) {
    const std::optional<qint64> i = integer(v);
    if (!i) {
        *tail = v.isDouble() ? QStringLiteral(": expected integer, got %1")
                                   .arg(QString::number(v.toDouble(), 'g', 17))
                             : mismatch("integer", v);
        return false;
    }
    out = *i;
    return true;
}

bool readValue(const QJsonValue& v, bool& out, QString* tail) {
    if (!v.isBool()) {
        *tail = mismatch("bool", v);
        return false;
    }
    out = v.toBool();
    return true;
}

bool readValue(const QJsonValue& v, double& out, QString* tail) {
    if (!v.isDouble()) {
        *tail = mismatch("number", v);
        return false;
    }
    out = v.toDouble();
    return true;
}

// Unlike the tail of readValue, err may be null here.
bool requireObject(const QJsonValue& v, QString* err) {
    if (v.isObject()) return true;
    if (err) *err = QStringLiteral("expected object at top level, got %1").arg(typeName(v));
    return false;
}

}  // namespace json_read
