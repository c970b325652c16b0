/*
 * Checks how response records read JSON and write it back. The table tests carry the record's kind
 * as text and look its reader up in recordKinds, so one function covers many record types; the
 * other tests call fromJson and toJsonText on a named type. Together they hold three rules:
 * canonical text survives byte for byte, a value of the wrong type fails the whole read with its
 * key path, and an absent value stays absent instead of becoming a default. The constants at the
 * top are payloads, which envelope() wraps for the Result kinds.
 */
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

#include "http/model/envelope_records.h"
#include "http/model/json_read.h"
#include "http/model/update_records.h"
#include "record_kinds.h"

using namespace Qt::StringLiterals;

namespace {

// Reads any JSON value, scalars included, by wrapping it in an array as QJsonDocument needs.
// Malformed text here is a mistake in the test table, so it aborts the program rather than
// counting as a failed read, which the error tests would take for a pass.
QJsonValue parse(const QByteArray& json) {
    QJsonParseError pe;
    const QJsonDocument doc = QJsonDocument::fromJson("[" + json + "]", &pe);
    if (pe.error != QJsonParseError::NoError) qFatal("bad test JSON: %s", json.constData());
    return doc.array().at(0);
}

// canonicalRoundTrip uses these constants as input and as expected output, so keys must stand in
// the order the record writes them, with no spaces. `data` is a string that holds JSON text, hence
// its quotes are escaped once for JSON and once more for C++.
const QByteArray kLineFull =
    R"({"lid":"L1","name":"Tokyo 1","country":"JP","type":2,"host":"h.example","port":443,)"
    R"("online":true,"data":)"
    "\"{\\\"outbounds\\\":[]}\"}";  // escaped quotes kept out of raw strings: moc trips on them
const QByteArray kLineNoData =
    R"({"lid":"L2","name":"Paris","country":"FR","type":1,"host":null,"port":null,)"
    R"("online":false,"data":null})";
// uid and expired_at sit at the two ends of the qint64 range. A reader that went through double
// would round uid up to 9223372036854775808, which no longer fits.
const QByteArray kUserFull =
    R"({"uid":9223372036854775807,"email":"a@b.c","token":"t0k","expired_at":-9223372036854775808,)"
    R"("invite_code":"INV","invite_link":"https://x/i","expired":false})";
// The price must be spelled 30.0, since that is how the writer puts a whole price and the round
// trip compares bytes.
const QByteArray kPlan30 =
    R"({"pid":3,"lifetime":"1","price":30.0,"timeunit":"month","currency":"USD",)"
    R"("currencysymbol":"$","identity":"p3","checked":true})";
// Every key stays, with null for absent values: the writer leaves none out, so a shorter text
// would not match.
const QByteArray kPlan12 =
    R"({"pid":4,"lifetime":"12","price":12.5,"timeunit":"year","currency":null,)"
    R"("currencysymbol":null,"identity":null,"checked":null})";
const QByteArray kDevice = R"({"did":"d-1","name":"laptop","os":"linux","create_at":1700000001})";
const QByteArray kInvite =
    R"({"code":"C","link":"https://x/c","msg":"m","expired_at":1,"invited_number":5,)"
    R"("received_time":86400})";
const QByteArray kNotice =
    R"({"title":"T","pic":"https://x/p.png","link":"https://x","text":"body","created_at":2})";
const QByteArray kMethod =
    R"({"name":"alipay","pm":"ali","icon":"i","icon_url":"https://x/i.svg","open":1})";
const QByteArray kOrder =
    R"({"out_trade_no":"o1","trade_no":"t1","pay_url":"https://pay/x","prepay_id":"pp",)"
    R"("data_string":"ds","amount":3000})";
const QByteArray kItem =
    R"({"version":42,"name":"1.2.0","force":1,"url":"https://dl/x","msg":"fixes"})";

}  // namespace

class TestWireRecords : public QObject {
    Q_OBJECT
  private slots:
    // Text in wire order reads into a record that writes the very same text and reads back
    // equal, for every record kind, nested records and lists included.
    void canonicalRoundTrip_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QByteArray>("json");
        QTest::newRow("UserInfo, integer bounds") << u"UserInfo"_s << kUserFull;
        QTest::newRow("Line") << u"Line"_s << kLineFull;
        QTest::newRow("Line without data") << u"Line"_s << kLineNoData;
        QTest::newRow("Device") << u"Device"_s << kDevice;
        QTest::newRow("Plan 30.0") << u"Plan"_s << kPlan30;
        QTest::newRow("Plan 12.5") << u"Plan"_s << kPlan12;
        QTest::newRow("InviteCode") << u"InviteCode"_s << kInvite;
        QTest::newRow("Notice") << u"Notice"_s << kNotice;
        QTest::newRow("PaymentMethod") << u"PaymentMethod"_s << kMethod;
        QTest::newRow("Order") << u"Order"_s << kOrder;
        QTest::newRow("UpdateItem") << u"UpdateItem"_s << kItem;
        // One entry is full, one is null and one has only its version. A null entry and an entry
        // full of nulls are different values and must stay so.
        QTest::newRow("Update") << u"Update"_s
                                << R"({"windows":)" + kItem + R"(,"mac":null,"ubuntu":)" +
                                       QByteArray(R"({"version":1,"name":null,"force":null,)"
                                                  R"("url":null,"msg":null})") +
                                       "}";
        QTest::newRow("ResultUser") << u"ResultUser"_s << envelope(kUserFull);
        QTest::newRow("ResultLines")
            << u"ResultLines"_s << envelope("[" + kLineFull + "," + kLineNoData + "]");
        // An empty list has to come back as [], not as null.
        QTest::newRow("ResultLines empty") << u"ResultLines"_s << envelope("[]");
        QTest::newRow("ResultLine") << u"ResultLine"_s << envelope(kLineFull);
        // The same device twice: equal elements are both kept, as a list does not merge
        // duplicates.
        QTest::newRow("ResultDevices")
            << u"ResultDevices"_s << envelope("[" + kDevice + "," + kDevice + "]");
        QTest::newRow("ResultPlan")
            << u"ResultPlan"_s << envelope("[" + kPlan30 + "," + kPlan12 + "]");
        QTest::newRow("ResultInviteCode") << u"ResultInviteCode"_s << envelope(kInvite);
        QTest::newRow("ResultNotice") << u"ResultNotice"_s << envelope("[" + kNotice + "]");
        QTest::newRow("ResultPaymentMethod")
            << u"ResultPaymentMethod"_s << envelope("[" + kMethod + "]");
        QTest::newRow("ResultOrder") << u"ResultOrder"_s << envelope(kOrder);
        // Even with nothing set the envelope writes all its keys.
        QTest::newRow("ResultOrder all null")
            << u"ResultOrder"_s
            << QByteArray(R"({"status":null,"code":null,"result":null,"action":null,)"
                          R"("description":null,"cursor":null,"uri":null,"entities":null,)"
                          R"("timestamp":null,"organization":null,"application":null})");
        // Result holds whatever `entities` decoded to and writes it back unchanged.
        QTest::newRow("Result integer") << u"Result"_s << envelope("7");
        // Result has no fixed payload type, so 2.5 must stay a fraction here just as 7 in the row
        // before must stay an integer.
        QTest::newRow("Result fraction") << u"Result"_s << envelope("2.5");
        QTest::newRow("Result string") << u"Result"_s << envelope(R"("abc")");
        QTest::newRow("Result object") << u"Result"_s << envelope(R"({"a":[1,null],"b":"x"})");
        QTest::newRow("Result array") << u"Result"_s << envelope(R"([{"k":true},"s",3])");
        QTest::newRow("Result bool") << u"Result"_s << envelope("false");
        QTest::newRow("Result null") << u"Result"_s << envelope("null");
    }
    void canonicalRoundTrip() {
        QFETCH(QString, kind);
        QFETCH(QByteArray, json);
        QString err;
        // The reader has already checked that the written text reads back to an equal record, so
        // only the bytes are left to compare. The kind must match a name in recordKinds exactly:
        // an unknown one gives an empty std::function, and calling that throws
        // std::bad_function_call.
        const std::optional<QByteArray> written = recordKinds().value(kind)(parse(json), &err);
        QVERIFY2(written, qPrintable(err));
        QCOMPARE(*written, json);
    }

    // A present value of the wrong JSON type fails the whole read, naming the key path.
    void typeErrors_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<QString>("path");
        QTest::newRow("lid as number") << u"Line"_s << QByteArray(R"({"lid":7})") << u"lid"_s;
        QTest::newRow("data as object") << u"Line"_s << QByteArray(R"({"data":{}})") << u"data"_s;
        QTest::newRow("type as bool") << u"Line"_s << QByteArray(R"({"type":true})") << u"type"_s;
        // One more than the largest qint64. Qt can hold it only as a double, and the read must
        // refuse it rather than wrap or clamp it.
        QTest::newRow("uid beyond qint64")
            << u"UserInfo"_s << QByteArray(R"({"uid":9223372036854775808})") << u"uid"_s;
        // A whole number, yet far out of range: being integral is not enough for an integer field.
        QTest::newRow("uid 1e20") << u"UserInfo"_s << QByteArray(R"({"uid":1e20})") << u"uid"_s;
        // No coercion: 1 does not count as true, just as "30" in the next row does not count as a
        // price.
        QTest::newRow("bool as number")
            << u"UserInfo"_s << QByteArray(R"({"expired":1})") << u"expired"_s;
        QTest::newRow("price as string")
            << u"Plan"_s << QByteArray(R"({"price":"30"})") << u"price"_s;
        QTest::newRow("code 2.5") << u"Result"_s << QByteArray(R"({"code":2.5})") << u"code"_s;
        QTest::newRow("status as string")
            << u"ResultPlan"_s << QByteArray(R"({"status":"true"})") << u"status"_s;
        QTest::newRow("timestamp as string")
            << u"Result"_s << QByteArray(R"({"timestamp":"1"})") << u"timestamp"_s;
        // Indexes in the path count from 0. The first element is good, but the bad second one
        // still fails the whole list, so a caller never gets part of it.
        QTest::newRow("entities element not an object")
            << u"ResultLines"_s << QByteArray(R"({"entities":[{"lid":"a"},3]})")
            << u"entities[1]"_s;
        // A list position goes in brackets and a field after a dot, so the path leads to the
        // innermost bad value.
        QTest::newRow("nested lid as number")
            << u"ResultLines"_s << QByteArray(R"({"entities":[{"lid":5}]})")
            << u"entities[0].lid"_s;
        QTest::newRow("list entities as object")
            << u"ResultLines"_s << QByteArray(R"({"entities":{"lid":"a"}})") << u"entities"_s;
        // A string where a list belongs is a type error like any other; the reader does not try to
        // parse what it holds.
        QTest::newRow("list entities as plaintext string")
            << u"ResultDevices"_s << QByteArray(R"({"entities":"abc"})") << u"entities"_s;
        QTest::newRow("object entities as array")
            << u"ResultUser"_s << QByteArray(R"({"entities":[]})") << u"entities"_s;
        QTest::newRow("nested plan pid as string")
            << u"ResultPlan"_s << QByteArray(R"({"entities":[{"pid":3},{"pid":"3"}]})")
            << u"entities[1].pid"_s;
        QTest::newRow("update entry as array")
            << u"Update"_s << QByteArray(R"({"windows":[]})") << u"windows"_s;
        QTest::newRow("update version 1.5")
            << u"Update"_s << QByteArray(R"({"mac":{"version":1.5}})") << u"mac.version"_s;
    }
    void typeErrors() {
        QFETCH(QString, kind);
        QFETCH(QByteArray, json);
        QFETCH(QString, path);
        QString err;
        QVERIFY(!recordKinds().value(kind)(parse(json), &err));
        // The colon makes the match exact. Without it an expected path of "entities" would also
        // accept an error at "entities[1]". The prefix also rules out a failure in the later
        // read-back step, whose message begins with other words.
        QVERIFY2(err.startsWith(path + u':'), qPrintable(err));
    }

    // Here the value itself has the wrong type, so there is no key to name and the test looks for
    // the message alone.
    void bodyNotAnObject_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QByteArray>("json");
        QTest::newRow("envelope array") << u"ResultLines"_s << QByteArray("[]");
        QTest::newRow("envelope string") << u"Result"_s << QByteArray(R"("x")");
        QTest::newRow("envelope null") << u"ResultUser"_s << QByteArray("null");
        QTest::newRow("payload number") << u"Line"_s << QByteArray("3");
        // The array holds a well-formed update, but a single element is not unwrapped.
        QTest::newRow("update array") << u"Update"_s << QByteArray(R"([{"windows":null}])");
    }
    void bodyNotAnObject() {
        QFETCH(QString, kind);
        QFETCH(QByteArray, json);
        QString err;
        QVERIFY(!recordKinds().value(kind)(parse(json), &err));
        QVERIFY2(err.contains(u"expected object"_s), qPrintable(err));
    }

    // Missing and null are the same absent value, and both write as null.
    void missingAndNullAreAbsent_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QByteArray>("missing");
        QTest::addColumn<QByteArray>("nulls");
        QTest::newRow("Line") << u"Line"_s << QByteArray("{}")
                              << QByteArray(R"({"lid":null,"data":null,"online":null})");
        QTest::newRow("UserInfo") << u"UserInfo"_s << QByteArray(R"({"email":"e"})")
                                  << QByteArray(R"({"email":"e","uid":null,"expired":null})");
        QTest::newRow("ResultLines entities") << u"ResultLines"_s << QByteArray(R"({"code":200})")
                                              << QByteArray(R"({"code":200,"entities":null})");
        QTest::newRow("Result entities") << u"Result"_s << QByteArray(R"({"code":200})")
                                         << QByteArray(R"({"code":200,"entities":null})");
        QTest::newRow("Update entry")
            << u"Update"_s << QByteArray("{}") << QByteArray(R"({"windows":null})");
    }
    void missingAndNullAreAbsent() {
        QFETCH(QString, kind);
        QFETCH(QByteArray, missing);
        QFETCH(QByteArray, nulls);
        QString err;
        const auto a = recordKinds().value(kind)(parse(missing), &err);
        QVERIFY2(a, qPrintable(err));
        const auto b = recordKinds().value(kind)(parse(nulls), &err);
        QVERIFY2(b, qPrintable(err));
        // Both inputs must give the same text, so whether the sender left a key out or sent null
        // cannot be told afterwards.
        QCOMPARE(*a, *b);
        // An absent string must not turn into "" nor an absent number into 0. Checking one text is
        // enough, as the two were just found equal.
        QVERIFY(!a->contains(":\"\"") && !a->contains(":0,"));
    }

    void lineWithoutDataWritesNull() {
        // The error argument may be left out when the caller needs only success or failure.
        const auto line = Line::fromJson(parse(R"({"lid":"a","name":"n"})").toObject());
        QVERIFY(line);
        QVERIFY(!line->data);
        QCOMPARE(line->toJsonText(),
                 QByteArray(R"({"lid":"a","name":"n","country":null,"type":null,"host":null,)"
                            R"("port":null,"online":null,"data":null})"));
    }

    // The entities member is an optional list, so "no list sent" and "a list with nothing in it"
    // stay apart in the record, in its comparison and in the text it writes.
    void resultLinesNullVersusEmpty() {
        QString err;
        const auto none = ResultLines::fromJson(parse(R"({"entities":null})"), &err);
        QVERIFY2(none, qPrintable(err));
        QVERIFY(!none->entities);
        const auto empty = ResultLines::fromJson(parse(R"({"entities":[]})"), &err);
        QVERIFY2(empty, qPrintable(err));
        QVERIFY(empty->entities);
        QVERIFY(empty->entities->isEmpty());
        QVERIFY(!(*none == *empty));
        QVERIFY(none->toJsonText().contains(R"("entities":null)"));
        QVERIFY(empty->toJsonText().contains(R"("entities":[])"));
    }

    // A sender may write a whole price as 30, which Qt decodes as an integer. The field is a
    // double, so the record still reads it and writes 30.0. The comma at the end of the searched
    // text keeps a longer number such as 30.05 from matching.
    void planPriceIsAlwaysFloating() {
        const auto p30 = Plan::fromJson(parse(R"({"price":30})").toObject());
        QVERIFY(p30 && p30->price);
        QCOMPARE(*p30->price, 30.0);
        QVERIFY(p30->toJsonText().contains(R"("price":30.0,)"));
        const auto p12 = Plan::fromJson(parse(R"({"price":12.5})").toObject());
        QVERIFY(p12 && p12->price);
        QCOMPARE(*p12->price, 12.5);
        QVERIFY(p12->toJsonText().contains(R"("price":12.5,)"));
    }

    void typedFieldsRead() {
        const QByteArray body = envelope("[" + kLineFull + "]");
        QString err;
        // Round trips alone would miss two fields swapped both in reading and in writing, so this
        // test looks at the members themselves. The code and timestamp expected below come from
        // envelope().
        const auto r = ResultLines::fromJson(parse(body), &err);
        QVERIFY2(r, qPrintable(err));
        QCOMPARE(r->code, 200);
        QCOMPARE(r->result, true);
        QCOMPARE(r->timestamp, 1700000000);
        QVERIFY(r->entities && r->entities->size() == 1);
        const Line& l = r->entities->first();
        QCOMPARE(l.lid, u"L1"_s);
        QCOMPARE(l.type, 2);
        QCOMPARE(l.port, 443);
        QCOMPARE(l.online, true);
        // Reading removes the JSON escapes, leaving plain JSON text. The record keeps it as a
        // string and does not decode it further.
        QCOMPARE(l.data, uR"({"outbounds":[]})"_s);
    }

    // `encrypted` and anything else unlisted is ignored, also when its type is odd.
    void unlistedKeysIgnored() {
        QString err;
        const auto r = ResultLines::fromJson(
            parse(R"({"encrypted":false,"code":200,"extra":{"x":[1]},"entities":[],"z":"s"})"),
            &err);
        QVERIFY2(r, qPrintable(err));
        QCOMPARE(r->code, 200);
        // Ignored keys are not kept for later either: the written text has only what the record
        // itself knows.
        QVERIFY(!r->toJsonText().contains("encrypted"));
        QVERIFY(!r->toJsonText().contains("extra"));
    }

    // Text that a page would type or a server would send survives writing and reading.
    void stringsRoundTrip_data() {
        QTest::addColumn<QString>("text");
        QTest::newRow("quotes") << uR"(he said "no")"_s;
        QTest::newRow("backslashes") << uR"(C:\path\to\ and \u0041)"_s;
        // Covers the short escapes, a NUL inside the string, a control that needs the long form
        // (0x1b), and DEL.
        QTest::newRow("controls") << u"a\nb\r\tc\b\f"_s + QChar(0) + QChar(0x1b) + QChar(0x7f);
        QTest::newRow("CJK") << u"东京 線路 서울"_s;
        // The last emoji is a base character followed by a skin-tone modifier, four UTF-16 units
        // whose order has to hold.
        QTest::newRow("emoji") << u"🚀 fast 👍🏽"_s;
        // An empty string that is set differs from an absent one: it is written as "" and must
        // read back as present, or the record comparison below fails.
        QTest::newRow("empty") << QString();
    }
    void stringsRoundTrip() {
        QFETCH(QString, text);
        Line line;
        line.lid = text;
        line.name = text;
        line.data = text;
        ResultLines r;
        r.description = text;
        // The second line has nothing set. It must keep its place in the list as an object full of
        // nulls.
        r.entities = QList<Line>{line, Line{}};
        const QByteArray json = r.toJsonText();
        QJsonParseError pe;
        const QJsonDocument doc = QJsonDocument::fromJson(json, &pe);
        QCOMPARE(pe.error, QJsonParseError::NoError);
        const auto back = ResultLines::fromJson(doc.object());
        QVERIFY(back);
        QVERIFY(*back == r);
        QCOMPARE(back->entities->first().name, text);

        // The same text again where the payload is a single object instead of a list.
        UserInfo u;
        u.token = text;
        ResultUser ru;
        ru.entities = u;
        const auto ruBack = ResultUser::fromJson(QJsonDocument::fromJson(ru.toJsonText()).object());
        QVERIFY(ruBack && *ruBack == ru);
    }

    // Cached payload lists travel as JSON arrays.
    void listHelpers() {
        // Each line sets different fields, so an element that leaked values into the next one
        // would show in the text below.
        const QList<Line> lines{Line{.lid = u"a"_s, .online = true}, Line{.name = u"b"_s}};
        const QByteArray text = writeList(lines);
        QCOMPARE(text, QByteArray(R"([{"lid":"a","name":null,"country":null,"type":null,)"
                                  R"("host":null,"port":null,"online":true,"data":null},)"
                                  R"({"lid":null,"name":"b","country":null,"type":null,)"
                                  R"("host":null,"port":null,"online":null,"data":null}])"));
        QString err;
        const auto back = readList<Line>(QJsonDocument::fromJson(text).array(), &err);
        QVERIFY2(back, qPrintable(err));
        QCOMPARE(*back, lines);
        // readListText does the parsing too, so it takes the bytes straight from writeList and
        // must give the same list as the two steps above.
        QCOMPARE(readListText<Line>(text, &err), std::optional(lines));
        QCOMPARE(writeList(QList<Plan>{}), QByteArray("[]"));

        // With no envelope around the list, the error path starts at the index and has no
        // "entities" before it.
        QVERIFY(!readList<Line>(parse(R"([{"lid":"a"},"b"])").toArray(), &err));
        QVERIFY2(err.startsWith(u"[1]:"_s), qPrintable(err));
        QVERIFY(!readList<Device>(parse(R"([{"create_at":"x"}])").toArray(), &err));
        QVERIFY2(err.startsWith(u"[0].create_at:"_s), qPrintable(err));
        // Valid JSON that is not an array and text that is not JSON at all both give no list,
        // never an empty one.
        QVERIFY(!readListText<Line>("{\"lid\":\"a\"}", &err));
        QVERIFY(!readListText<Line>("not json", &err));
    }
};

QTEST_GUILESS_MAIN(TestWireRecords)
#include "test_wire_records.moc"
