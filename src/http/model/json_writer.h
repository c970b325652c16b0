#pragma once

#include <QByteArray>
#include <QJsonValue>
#include <QList>
#include <QString>
#include <QStringView>
#include <concepts>
#include <optional>
#include <type_traits>
#include <utility>

class JsonWriter;

// A record that writes itself as one JSON value.
template <class T>
concept JsonWritable = requires(const T& t, JsonWriter& w) {
    t.write(w);
};

// Compact JSON text (UTF-8) written in call order. QJsonObject sorts its keys, so records that
// must keep their key order are written through this instead.
class JsonWriter {
  public:
    void beginObject();
    void endObject();
    void beginArray();
    void endArray();
    // Starts a member of the current object; the next value call gives its value.
    void key(QStringView name);

    void null();
    void value(bool b);
    // Shortest text that reads back to the same double, always with a fraction or exponent
    // (30 -> 30.0) so the reader sees a floating value. Non-finite values become null.
    void value(double d);
    void value(QStringView s);
    void value(const QString& s) { value(QStringView(s)); }
    // Without this a string literal would pick the bool overload.
    void value(const char* utf8) { value(QString::fromUtf8(utf8)); }
    template <std::integral I>
    requires(!std::same_as<I, bool>) void value(I i) {
        if constexpr (std::is_unsigned_v<I>)
            rawScalar(QByteArray::number(static_cast<quint64>(i)));
        else
            rawScalar(QByteArray::number(static_cast<qint64>(i)));
    }
    // Any decoded JSON value, as it was decoded; Undefined is written as null.
    void value(const QJsonValue& v);
    template <JsonWritable T>
    void value(const T& record) {
        record.write(*this);
    }
    template <class T>
    void value(const QList<T>& list) {
        beginArray();
        for (const T& item : list) value(item);
        endArray();
    }
    template <class T>
    void value(const std::optional<T>& v) {
        if (v)
            value(*v);
        else
            null();
    }

    template <class T>
    void member(QStringView name, const T& v) {
        key(name);
        value(v);
    }

    const QByteArray& text() const { return m_out; }
    QByteArray take() { return std::exchange(m_out, {}); }

    // Escaped and quoted string literal, the way value(QString) writes it.
    static QByteArray quote(QStringView s);
    static QByteArray formatDouble(double d);

  private:
    void beforeValue();
    void rawScalar(const QByteArray& text);

    QByteArray m_out;
    // One entry per open object or array: whether it already holds an element.
    QList<bool> m_hasElement;
    bool m_afterKey = false;
};

// Writes a list of records as a JSON array, e.g. for caching a payload list as text.
template <JsonWritable T>
QByteArray writeList(const QList<T>& list) {
    JsonWriter w;
    w.value(list);
    return w.take();
}
