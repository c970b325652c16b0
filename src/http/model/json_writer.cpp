/*
 * Builds JSON text by appending to one buffer, with commas and colons placed by the writer and not
 * by its callers. Every value, key and opening bracket first passes through beforeValue(), which
 * consults a stack with one flag per open container and a mark for a key still waiting for its
 * value. Begin and end calls must therefore be balanced, and inside an object each value must
 * follow a key.
 */
#include "http/model/json_writer.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QVariant>
#include <charconv>
#include <cmath>

// For {"a":1,"b":2} the key a finds the flag false and only sets it, the value 1 just clears the
// key mark, and the key b finds the flag true and adds the comma. At top level the stack is empty,
// so nothing separates successive values.
void JsonWriter::beforeValue() {
    if (m_afterKey) {
        m_afterKey = false;
        return;
    }
    if (!m_hasElement.isEmpty()) {
        if (m_hasElement.last()) m_out.append(',');
        m_hasElement.last() = true;
    }
}

void JsonWriter::rawScalar(const QByteArray& text) {
    beforeValue();
    m_out.append(text);
}

void JsonWriter::beginObject() {
    beforeValue();
    m_out.append('{');
    // Pushed after beforeValue() has marked this container as an element of its parent, so the end
    // call only has to pop.
    m_hasElement.append(false);
}

void JsonWriter::endObject() {
    Q_ASSERT(!m_hasElement.isEmpty() && !m_afterKey);
    m_hasElement.removeLast();
    m_out.append('}');
}

void JsonWriter::beginArray() {
    beforeValue();
    m_out.append('[');
    m_hasElement.append(false);
}

void JsonWriter::endArray() {
    Q_ASSERT(!m_hasElement.isEmpty() && !m_afterKey);
    m_hasElement.removeLast();
    m_out.append(']');
}

void JsonWriter::key(QStringView name) {
    Q_ASSERT(!m_hasElement.isEmpty() && !m_afterKey);
    // Must run before m_afterKey is set; otherwise it would take the key for its own value and
    // leave out the comma.
    beforeValue();
    m_out.append(quote(name));
    m_out.append(':');
    m_afterKey = true;
}

void JsonWriter::null() {
    rawScalar(QByteArrayLiteral("null"));
}

void JsonWriter::value(bool b) {
    rawScalar(b ? QByteArrayLiteral("true") : QByteArrayLiteral("false"));
}

void JsonWriter::value(double d) {
    if (!std::isfinite(d)) {
        null();
        return;
    }
    rawScalar(formatDouble(d));
}

void JsonWriter::value(QStringView s) {
    rawScalar(quote(s));
}

void JsonWriter::value(const QJsonValue& v) {
    switch (v.type()) {
        case QJsonValue::Bool:
            value(v.toBool());
            return;
        case QJsonValue::Double:
            // The decoder keeps integral numbers as integers; write those as plain digits.
            if (v.toVariant().typeId() == QMetaType::LongLong)
                value(v.toInteger());
            else
                value(v.toDouble());
            return;
        case QJsonValue::String:
            value(v.toString());
            return;
        case QJsonValue::Array: {
            beginArray();
            const QJsonArray a = v.toArray();
            for (const QJsonValue& item : a) value(item);
            endArray();
            return;
        }
        case QJsonValue::Object: {
            beginObject();
            // QJsonObject iterates in sorted key order, so nested raw objects come out sorted even
            // inside a record that keeps its own order.
            const QJsonObject o = v.toObject();
            for (auto it = o.begin(); it != o.end(); ++it) {
                key(it.key());
                value(it.value());
            }
            endObject();
            return;
        }
        case QJsonValue::Null:
        case QJsonValue::Undefined:
            null();
            return;
    }
}

QByteArray JsonWriter::formatDouble(double d) {
    char buf[64];
    const auto res = std::to_chars(buf, buf + sizeof buf, d);
    QByteArray text(buf, res.ptr - buf);
    if (!text.contains('.') && !text.contains('e')) text.append(".0");
    return text;
}

QByteArray JsonWriter::quote(QStringView s) {
    static const char kHex[] = "0123456789abcdef";
    const QByteArray utf8 = s.toUtf8();
    QByteArray out;
    out.reserve(utf8.size() + 2);
    out.append('"');
    for (const char c : utf8) {
        // Where char is signed, bytes of non-ASCII text are negative and would pass for control
        // characters in the test against 0x20.
        const auto u = static_cast<unsigned char>(c);
        switch (c) {
            case '"':
                out.append("\\\"");
                break;
            case '\\':
                out.append("\\\\");
                break;
            case '\b':
                out.append("\\b");
                break;
            case '\f':
                out.append("\\f");
                break;
            case '\n':
                out.append("\\n");
                break;
            case '\r':
                out.append("\\r");
                break;
            case '\t':
                out.append("\\t");
                break;
            default:
                if (u < 0x20) {
                    out.append("\\u00");
                    out.append(kHex[u >> 4]);
                    out.append(kHex[u & 0xf]);
                } else {
                    out.append(c);  // UTF-8 bytes of non-ASCII text pass through unchanged
                }
        }
    }
    out.append('"');
    return out;
}
