/*
 * Pins down the exact bytes that JsonWriter produces, then feeds much of that text to Qt's own
 * JSON parser as a second opinion. Tests of a single scalar go through writeScalar, which compares
 * the text and hands back the value Qt read, so the caller can compare that with its input.
 * Structure tests drive a writer by hand through its begin, key, value and end calls. Functions
 * ending in _data fill a table, and Qt Test runs the function of the same base name once for each
 * row. Every test builds its own writer, so no state passes between them.
 */
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>
#include <cmath>
#include <limits>

#include "http/model/json_writer.h"

using namespace Qt::StringLiterals;

namespace {

// Gives the one value in `text`, with `ok` saying whether there was exactly one. The size check
// catches text that is valid only because of the wrapping: "1,2" becomes a two-element array and
// "" an empty one. After a parse error the document is null, its array is empty and at(0) gives
// Undefined.
QJsonValue parseValue(const QByteArray& text, bool* ok) {
    // Wrapping lets scalars parse too: QJsonDocument only takes objects and arrays.
    QJsonParseError pe;
    const QJsonDocument doc = QJsonDocument::fromJson("[" + text + "]", &pe);
    *ok = pe.error == QJsonParseError::NoError && doc.array().size() == 1;
    return doc.array().at(0);
}

// Writes one scalar, checks the exact text, and gives it back as parsed by Qt.
template <class T>
QJsonValue writeScalar(const T& input, const QByteArray& expected) {
    JsonWriter w;
    w.value(input);
    if (w.text() != expected) {
        // qFail only records the failure and does not leave the function, hence the explicit
        // return after it. The QCOMPARE and QVERIFY macros are meant for void test functions and
        // do not fit one that returns a value.
        QTest::qFail(("wrote " + w.text() + ", expected " + expected).constData(), __FILE__,
                     __LINE__);
        return QJsonValue(QJsonValue::Undefined);
    }
    bool ok = false;
    const QJsonValue back = parseValue(w.text(), &ok);
    if (!ok) QTest::qFail("the text does not parse back", __FILE__, __LINE__);
    // Undefined is neither a string nor a number, so the caller's isString or isDouble check fails
    // too and the row stops there.
    return ok ? back : QJsonValue(QJsonValue::Undefined);
}

}  // namespace

class TestJsonWriter : public QObject {
    Q_OBJECT
  private slots:
    void strings_data() {
        QTest::addColumn<QString>("input");
        QTest::addColumn<QByteArray>("expected");
        QTest::newRow("plain") << u"abc"_s << QByteArray(R"("abc")");
        QTest::newRow("empty") << QString() << QByteArray(R"("")");
        QTest::newRow("quote and backslash")
            << uR"(say "hi" \ bye)"_s << QByteArray("\"say \\\"hi\\\" \\\\ bye\"");
        // The expected side is a raw string, so \n there is a backslash and a letter, while the
        // input holds the real control character.
        QTest::newRow("short escapes")
            << u"a\nb\tc\rd\be\ff"_s << QByteArray(R"("a\nb\tc\rd\be\ff")");
        QTest::newRow("other controls")
            << QString(QChar(0)) + QChar(1) + QChar(0x1f) << QByteArray(R"("\u0000\u0001\u001f")");
        // JSON demands escapes only below 0x20, so DEL (0x7f) goes out as a raw byte.
        QTest::newRow("slash and DEL pass") << u"/\x7f"_s << QByteArray("\"/\x7f\"");
        QTest::newRow("CJK") << u"線路 日本"_s
                             << QByteArray("\"\xe7\xb7\x9a\xe8\xb7\xaf \xe6\x97\xa5\xe6\x9c\xac\"");
        // The emoji is a surrogate pair in the QString, two units that must come out as one
        // four-byte UTF-8 sequence rather than as two separate halves.
        QTest::newRow("emoji") << u"ok 😀"_s << QByteArray("\"ok \xf0\x9f\x98\x80\"");
    }
    void strings() {
        QFETCH(QString, input);
        QFETCH(QByteArray, expected);
        const QJsonValue back = writeScalar(input, expected);
        QVERIFY(back.isString());
        QCOMPARE(back.toString(), input);
    }

    void keysAreEscapedToo() {
        JsonWriter w;
        w.beginObject();
        w.member(u"a\"b", 1);
        w.endObject();
        QCOMPARE(w.text(), QByteArray("{\"a\\\"b\":1}"));
    }

    void doubles_data() {
        QTest::addColumn<double>("input");
        QTest::addColumn<QByteArray>("expected");
        // The fraction keeps an integral double recognisable as floating point: 30.0 must not
        // shrink to 30.
        QTest::newRow("integral gets a fraction") << 30.0 << QByteArray("30.0");
        QTest::newRow("zero") << 0.0 << QByteArray("0.0");
        // Only the text comparison guards the sign, since -0.0 and 0.0 compare equal as numbers.
        QTest::newRow("negative zero") << -0.0 << QByteArray("-0.0");
        QTest::newRow("fraction kept") << 12.5 << QByteArray("12.5");
        QTest::newRow("shortest 0.1") << 0.1 << QByteArray("0.1");
        // This sum is not the double nearest to 0.3, so it takes all seventeen significant digits
        // to read back as the same value.
        QTest::newRow("shortest 0.1+0.2") << 0.1 + 0.2 << QByteArray("0.30000000000000004");
        QTest::newRow("third") << 1.0 / 3 << QByteArray("0.3333333333333333");
        QTest::newRow("large integral") << 123456789.0 << QByteArray("123456789.0");
        // Text that already has an exponent gets no ".0" added. The exponent has at least two
        // digits, so 1e-7 in the next row becomes 1e-07.
        QTest::newRow("exponent") << 1e21 << QByteArray("1e+21");
        QTest::newRow("small") << 1e-7 << QByteArray("1e-07");
        QTest::newRow("denormal") << 5e-324 << QByteArray("5e-324");
        QTest::newRow("max") << std::numeric_limits<double>::max()
                             << QByteArray("1.7976931348623157e+308");
    }
    void doubles() {
        QFETCH(double, input);
        QFETCH(QByteArray, expected);
        const QJsonValue back = writeScalar(input, expected);
        QVERIFY(back.isDouble());
        // QCOMPARE on doubles allows a small relative difference, so the last digits are held by
        // the text check in writeScalar, not by this line.
        QCOMPARE(back.toDouble(), input);
    }

    // JSON has no token for NaN or infinity. Each one still has to fill its place in the array, so
    // that later elements do not shift.
    void nonFiniteDoublesAreNull() {
        JsonWriter w;
        w.beginArray();
        w.value(std::numeric_limits<double>::quiet_NaN());
        w.value(std::numeric_limits<double>::infinity());
        w.value(-std::numeric_limits<double>::infinity());
        w.endArray();
        QCOMPARE(w.text(), QByteArray("[null,null,null]"));
    }

    void integers() {
        JsonWriter w;
        w.beginArray();
        w.value(0);
        w.value(-1);
        w.value(std::numeric_limits<qint64>::max());
        w.value(std::numeric_limits<qint64>::min());
        // This is above the qint64 range; passed through a signed type it would come out as -1.
        w.value(std::numeric_limits<quint64>::max());
        w.value(true);
        w.value(false);
        w.value("literal");  // a string literal must not turn into a bool
        w.endArray();
        QCOMPARE(w.text(), QByteArray("[0,-1,9223372036854775807,-9223372036854775808,"
                                      "18446744073709551615,true,false,\"literal\"]"));
    }

    // Keys stay in the order they were written, not sorted; commas land only between elements.
    void structureKeepsOrder() {
        JsonWriter w;
        w.beginObject();
        w.member(u"z", 1);
        // A key written alone takes the next value as its own, here a whole array. Inside it the
        // empty object and empty array check that a comma follows a container just as it follows a
        // scalar.
        w.key(u"a");
        w.beginArray();
        w.value(1);
        w.beginObject();
        w.endObject();
        w.beginArray();
        w.endArray();
        w.null();
        w.endArray();
        // An empty optional keeps its key and writes null; the member is not dropped.
        w.member(u"m", std::optional<QString>());
        w.member(u"b", std::optional<QString>(u"x"_s));
        w.member(u"e", QList<qint64>{});
        w.endObject();
        QCOMPARE(w.text(), QByteArray(R"({"z":1,"a":[1,{},[],null],"m":null,"b":"x","e":[]})"));
        QVERIFY(!QJsonDocument::fromJson(w.text()).isNull());
    }

    // Decoded JSON is written back as it was decoded: integers as digits, other numbers as
    // doubles, nested structures element by element.
    void jsonValuesFaithful_data() {
        QTest::addColumn<QByteArray>("json");
        QTest::newRow("integer") << QByteArray("7");
        QTest::newRow("negative integer") << QByteArray("-42");
        // This is 2^53 + 1. Held as a double it would round to 9007199254740992, so it shows that
        // integers stay integers on the way through.
        QTest::newRow("integer beyond double precision") << QByteArray("9007199254740993");
        QTest::newRow("fraction") << QByteArray("2.5");
        QTest::newRow("huge double") << QByteArray("1e+300");
        QTest::newRow("string") << QByteArray("\"a\\\"\\\\\\n\\u0001 \\u00e9\"");
        QTest::newRow("bool") << QByteArray("false");
        QTest::newRow("null") << QByteArray("null");
        QTest::newRow("array") << QByteArray(R"([1,"x",null,[],{}])");
        QTest::newRow("object") << QByteArray(R"({"a":[true,{"k":0.5}],"b":{"c":"d"}})");
    }
    void jsonValuesFaithful() {
        QFETCH(QByteArray, json);
        bool ok = false;
        const QJsonValue v = parseValue(json, &ok);
        QVERIFY(ok);
        JsonWriter w;
        w.value(v);
        const QJsonValue back = parseValue(w.text(), &ok);
        QVERIFY(ok);
        QCOMPARE(back, v);
        // isDouble is true for integers as well, and toInteger compares them without rounding. For
        // a number such as 2.5 both sides fall back to -1.
        if (v.isDouble()) QCOMPARE(back.toInteger(-1), v.toInteger(-1));
        // Normalised input (no spaces, keys already sorted) comes back byte for byte, except
        // that \u00e9 is written as raw UTF-8.
        if (!json.contains("\\u00e9")) QCOMPARE(w.text(), json);
    }

    // Qt gives Undefined for a key that an object does not have, and JSON has no way to spell it.
    void undefinedIsNull() {
        JsonWriter w;
        w.value(QJsonValue(QJsonValue::Undefined));
        QCOMPARE(w.text(), QByteArray("null"));
    }
};

QTEST_GUILESS_MAIN(TestJsonWriter)
#include "test_json_writer.moc"
