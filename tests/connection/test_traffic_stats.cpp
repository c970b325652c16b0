// The pieces behind the live status: the hand-written gRPC and protobuf of v2ray's
// QueryStats, the statistics added to the proxy core's configuration, the sums and the tunnel
// engine's counters file, and the meter that turns readings into totals and rates.
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTcpServer>
#include <QtTest>

#include "connection/traffic_meter.h"
#include "connection/traffic_stats.h"
#include "connection/v2ray_stats_wire.h"
#include "core_config_builder.h"

using V2rayStatsWire::Stat;

namespace {

// v2ray 4.34's answer to QueryStats with an empty pattern, as it came off the wire (gRPC frame
// included): http-in and proxy at zero (no value field), the API inbound at 2131 up, 3071 down.
const QByteArray kRealAnswer = QByteArray::fromHex(
    "00000000f20a260a24696e626f756e643e3e3e687474702d696e3e3e3e747261666669633e3e3e75706c696e6b0a"
    "280a26696e626f756e643e3e3e687474702d696e3e3e3e747261666669633e3e3e646f776e6c696e6b0a250a2069"
    "6e626f756e643e3e3e6170693e3e3e747261666669633e3e3e75706c696e6b10d3100a270a22696e626f756e643e"
    "3e3e6170693e3e3e747261666669633e3e3e646f776e6c696e6b10ff170a250a236f7574626f756e643e3e3e7072"
    "6f78793e3e3e747261666669633e3e3e75706c696e6b0a270a256f7574626f756e643e3e3e70726f78793e3e3e74"
    "7261666669633e3e3e646f776e6c696e6b");

// Text that isn't a JSON object gives an empty object, so lookups in it yield undefined values
// rather than an error.
QJsonObject parse(const QString& text) {
    return QJsonDocument::fromJson(text.toUtf8()).object();
}

// Builds a counter under v2ray's naming scheme: "api", "uplink" and 2131 become the name
// "inbound>>>api>>>traffic>>>uplink" with the value 2131.
Stat inbound(const char* tag, const char* direction, qint64 value) {
    return {QByteArray("inbound>>>") + tag + ">>>traffic>>>" + direction, value};
}

}  // namespace

// Mind the order of the two numbers: TrafficCounters is written down first and up second
// throughout, while the counters file has its uplink line first. Swapping them in a new row gives
// a test that looks right and fails, or pins the wrong direction.
class TestTrafficStats : public QObject {
    Q_OBJECT

  private slots:
    void requestEncoding_data() {
        QTest::addColumn<QByteArray>("pattern");
        QTest::addColumn<bool>("reset");
        QTest::addColumn<QByteArray>("bytes");
        // Protobuf leaves out fields at their default value, so an empty pattern without reset is
        // a message of zero bytes.
        QTest::newRow("defaults are left out") << QByteArray() << false << QByteArray();
        // The first byte is the key, field 1 shifted left by three plus wire type 2 for
        // length-delimited, which makes 0x0a. The second is the length of the text, which happens
        // to be 10 as well.
        QTest::newRow("pattern") << QByteArray("inbound>>>") << false
                                 << QByteArray("\x0a\x0ainbound>>>");
        // 0x10 is field 2 with wire type 0, a varint, and 0x01 is true.
        QTest::newRow("reset") << QByteArray() << true << QByteArray("\x10\x01");
        const QByteArray long200(200, 'x');  // a length that needs two varint bytes
        // 200 doesn't fit in seven bits. The low seven are 0x48, sent with the continuation bit as
        // 0xc8, and the rest is 1, so the length reads c8 01.
        QTest::newRow("long pattern and reset")
            << long200 << true << QByteArray("\x0a\xc8\x01") + long200 + "\x10\x01";
    }
    void requestEncoding() {
        QFETCH(QByteArray, pattern);
        QFETCH(bool, reset);
        QFETCH(QByteArray, bytes);
        QCOMPARE(V2rayStatsWire::encodeQueryStatsRequest(pattern, reset), bytes);
    }

    void realAnswerDecodes() {
        // unframe() takes off the five-byte gRPC header, and the decoder sees only the protobuf
        // message.
        const auto message = V2rayStatsWire::unframe(kRealAnswer);
        QVERIFY(message);
        const auto stats = V2rayStatsWire::decodeQueryStatsResponse(*message);
        QVERIFY(stats);
        QCOMPARE(stats->size(), 6);
        // This counter came without a value field, so a missing value must read as 0 and not as an
        // error.
        QCOMPARE(stats->at(0), inbound("http-in", "uplink", 0));
        // On the wire the value is d3 10: 0x53 is 83, and 0x10 shifted left by seven is 2048,
        // together 2131.
        QCOMPARE(stats->at(2), inbound("api", "uplink", 2131));
        QCOMPARE(stats->at(3), inbound("api", "downlink", 3071));
        QCOMPARE(stats->at(5).name, QByteArray("outbound>>>proxy>>>traffic>>>downlink"));
        // Our writer gives the same bytes back, so the fuzz target's round trip means something.
        QCOMPARE(V2rayStatsWire::frame(V2rayStatsWire::encodeQueryStatsResponse(*stats)),
                 kRealAnswer);
        // The user's traffic is every inbound but the API's own.
        QCOMPARE(TrafficStats::sumInbounds(*stats, QStringLiteral("api")), TrafficCounters({0, 0}));
    }

    void answerRoundTrip() {
        // The extremes of the format: the largest signed 64-bit value, an empty name with a
        // negative value, and a name with a zero byte inside, which needs the explicit length 4 so
        // it isn't cut at the zero.
        const QList<Stat> stats{inbound("a", "downlink", std::numeric_limits<qint64>::max()),
                                {"", -1},
                                {QByteArray("n\0ul", 4), 1}};
        QCOMPARE(V2rayStatsWire::decodeQueryStatsResponse(
                     V2rayStatsWire::encodeQueryStatsResponse(stats)),
                 stats);
    }

    void malformedAnswers_data() {
        QTest::addColumn<QByteArray>("message");
        QTest::addColumn<bool>("ok");
        // Zero bytes are a valid message with no fields, so this gives an empty list and not a
        // failure.
        QTest::newRow("empty: no counters") << QByteArray() << true;
        // The keys 08, 11, 1a and 25 cover varint, fixed64, length-delimited and fixed32. 08 even
        // has the field number of a stat but the wrong wire type, and must be skipped as well.
        // Then comes a stat of seven bytes with name "a", value 5 and an unknown field 3 of its
        // own.
        QTest::newRow("unknown fields of every plain type skipped") << QByteArray::fromHex(
                                                                           "0801"
                                                                           "110102030405060708"
                                                                           "1a0161"
                                                                           "2501020304"
                                                                           "0a07"
                                                                           "0a0161"
                                                                           "1005"
                                                                           "1801")
                                                                    << true;
        QTest::newRow("truncated varint") << QByteArray::fromHex("0a0412") << false;
        // The stat claims five bytes and none follow.
        QTest::newRow("stat longer than the message") << QByteArray::fromHex("0a05") << false;
        // The stat's two bytes are all there, but they announce a name of five bytes. The inner
        // length must be held against the end of the stat.
        QTest::newRow("name longer than the stat") << QByteArray::fromHex("0a020a05") << false;
        QTest::newRow("eleven-byte varint")
            << QByteArray::fromHex("0a0c10ffffffffffffffffff7f") << false;
        // Nine bytes carry 63 bits, so the tenth has room for bit 63 alone and may be 0 or 1. Here
        // it is 2, which would set bit 64.
        QTest::newRow("ten bytes overflowing 64 bits")
            << QByteArray::fromHex("0a0b10ffffffffffffffffff02") << false;
        // 0b and 0c open and close a group, wire types 3 and 4. The decoder refuses these instead
        // of skipping them like the plain types.
        QTest::newRow("group") << QByteArray::fromHex("0b0c") << false;
        // The key 02 has wire type 2 but field number 0, and protobuf numbers its fields from 1.
        QTest::newRow("field number 0") << QByteArray::fromHex("0200") << false;
        // The key 11 promises eight bytes and three are there.
        QTest::newRow("fixed64 cut short") << QByteArray::fromHex("11010203") << false;
    }
    void malformedAnswers() {
        QFETCH(QByteArray, message);
        QFETCH(bool, ok);
        const auto stats = V2rayStatsWire::decodeQueryStatsResponse(message);
        QCOMPARE(stats.has_value(), ok);
        // Only this row looks at the contents. It expects success, and the comparison above has
        // already ended the test if decoding failed, so the dereference always has a value.
        if (QByteArray(QTest::currentDataTag()).startsWith("unknown"))
            QCOMPARE(*stats, QList<Stat>({{"a", 5}}));
    }

    void framing_data() {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QByteArray>("message");  // "-" when refused
        // A frame is one flag byte, then the length as four big-endian bytes, then the message:
        // 00, 00000002, abcd.
        QTest::newRow("one message")
            << QByteArray::fromHex("0000000002abcd") << QByteArray::fromHex("abcd");
        QTest::newRow("empty message") << QByteArray::fromHex("0000000000") << QByteArray();
        // The same frame with the flag set to 1, which marks a compressed message. It's refused,
        // never handed on as if it were plain.
        QTest::newRow("compressed") << QByteArray::fromHex("0100000002abcd") << QByteArray("-");
        // The header says three bytes and two follow. The next row has the opposite case, one
        // announced and two present, so the length must match exactly.
        QTest::newRow("cut short") << QByteArray::fromHex("0000000003abcd") << QByteArray("-");
        QTest::newRow("trailing bytes") << QByteArray::fromHex("0000000001abcd") << QByteArray("-");
        // Four bytes, one short of a header.
        QTest::newRow("no header") << QByteArray::fromHex("00000000") << QByteArray("-");
        QTest::newRow("empty body: a gRPC error") << QByteArray() << QByteArray("-");
        // A length of ffffffff turns into -1 in a signed 32-bit integer and could then slip past a
        // simple size comparison, so the row makes sure it's refused.
        QTest::newRow("length past 2 GiB")
            << QByteArray::fromHex("00ffffffff00") << QByteArray("-");
    }
    void framing() {
        QFETCH(QByteArray, body);
        QFETCH(QByteArray, message);
        const auto got = V2rayStatsWire::unframe(body);
        // An empty message is a valid result, so a refusal needs a mark of its own in the table.
        if (message == "-") {
            QVERIFY(!got);
            return;
        }
        QCOMPARE(got, message);
        // Each accepted body must come out of frame() byte for byte, which ties the two functions
        // to one format.
        QCOMPARE(V2rayStatsWire::frame(message), body);
    }

    void sums_data() {
        QTest::addColumn<QList<Stat>>("stats");
        QTest::addColumn<std::optional<TrafficCounters>>("sum");
        // Down is 100 + 20 = 120 and up is 7. The two 999s belong to the API's inbound, and the
        // 5000s are outbound and user counters, which would count the same traffic again or aren't
        // inbounds at all.
        QTest::newRow("inbounds summed, API and outbounds left out")
            << QList<Stat>{inbound("http-in", "downlink", 100),
                           inbound("socks-in", "downlink", 20),
                           inbound("http-in", "uplink", 7),
                           inbound("stats-api-in", "uplink", 999),
                           inbound("stats-api-in", "downlink", 999),
                           {"outbound>>>proxy>>>traffic>>>downlink", 5000},
                           {"user>>>a@b>>>traffic>>>downlink", 5000}}
            << std::optional(TrafficCounters{120, 7});
        // Nothing left to count is no reading, which differs from a reading of zero: the meter
        // isn't live without a reading, while {0, 0} is a valid one.
        QTest::newRow("only the API: none") << QList<Stat>{inbound("stats-api-in", "uplink", 9)}
                                            << std::optional<TrafficCounters>();
        QTest::newRow("no counters: none") << QList<Stat>{} << std::optional<TrafficCounters>();
        // One bad counter voids the whole sum instead of being left out of it.
        QTest::newRow("a negative counter: none")
            << QList<Stat>{inbound("http-in", "downlink", -1)} << std::optional<TrafficCounters>();
        // The largest value plus 1 can't be held in a qint64, so the addition has to be checked
        // before it's made.
        QTest::newRow("a sum past 63 bits: none")
            << QList<Stat>{inbound("a", "downlink", std::numeric_limits<qint64>::max()),
                           inbound("b", "downlink", 1)}
            << std::optional<TrafficCounters>();
        // This name starts with "inbound>>>" and ends with ">>>traffic>>>downlink", but the two
        // overlap in the middle ">>>" and leave no room for a tag. Testing only the start and the
        // end would count its 3, and the expected down is 0.
        QTest::newRow("a name that is only the frame")
            << QList<Stat>{{"inbound>>>traffic>>>downlink", 3}, inbound("x", "uplink", 1)}
            << std::optional(TrafficCounters{0, 1});
    }
    void sums() {
        QFETCH(QList<Stat>, stats);
        QFETCH(std::optional<TrafficCounters>, sum);
        QCOMPARE(TrafficStats::sumInbounds(stats, QStringLiteral("stats-api-in")), sum);
    }

    void countersFile_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<std::optional<TrafficCounters>>("counters");
        QTest::newRow("as the engine writes it")
            << QByteArray("uplink 2202009\ndownlink 37119590\n")
            << std::optional(TrafficCounters{37119590, 2202009});
        QTest::newRow("zeros") << QByteArray("uplink 0\ndownlink 0\n")
                               << std::optional(TrafficCounters{0, 0});
        QTest::newRow("largest") << QByteArray("uplink 9223372036854775807\ndownlink 1\n")
                                 << std::optional(TrafficCounters{1, 9223372036854775807LL});
        // The final newline is the proof that the file was written to its end. Without it,
        // "downlink 2" might be the start of "downlink 25".
        QTest::newRow("torn: last line unfinished")
            << QByteArray("uplink 1\ndownlink 2") << std::optional<TrafficCounters>();
        QTest::newRow("empty") << QByteArray() << std::optional<TrafficCounters>();
        // The parser wants uplink first, so lines in the other order are refused rather than
        // sorted out by name.
        QTest::newRow("order swapped")
            << QByteArray("downlink 2\nuplink 1\n") << std::optional<TrafficCounters>();
        QTest::newRow("a third line")
            << QByteArray("uplink 1\ndownlink 2\nx\n") << std::optional<TrafficCounters>();
        QTest::newRow("negative") << QByteArray("uplink -1\ndownlink 2\n")
                                  << std::optional<TrafficCounters>();
        // This is one more than the largest value accepted above.
        QTest::newRow("past 63 bits") << QByteArray("uplink 9223372036854775808\ndownlink 2\n")
                                      << std::optional<TrafficCounters>();
        // Only the exact form the writer produces is accepted, so the round trip below can demand
        // identical bytes. The double space in the next row is refused for the same reason.
        QTest::newRow("leading zero")
            << QByteArray("uplink 01\ndownlink 2\n") << std::optional<TrafficCounters>();
        QTest::newRow("spaces") << QByteArray("uplink  1\ndownlink 2\n")
                                << std::optional<TrafficCounters>();
    }
    void countersFile() {
        QFETCH(QByteArray, bytes);
        QFETCH(std::optional<TrafficCounters>, counters);
        QCOMPARE(TrafficStats::parseCountersFile(bytes), counters);
        // Refused rows have no counters to write, so only accepted ones are formatted again and
        // compared.
        if (counters) QCOMPARE(TrafficStats::formatCountersFile(*counters), bytes);
    }

    // The reference service's own configurations gain the statistics and keep everything else.
    void statsAddedToTheServicesConfiguration_data() {
        QTest::addColumn<QString>("mode");
        QTest::addColumn<bool>("ads");
        QTest::newRow("auto, ads blocked") << QStringLiteral("auto") << true;
        QTest::newRow("global") << QStringLiteral("global") << false;
    }
    void statsAddedToTheServicesConfiguration() {
        QFETCH(QString, mode);
        QFETCH(bool, ads);
        CoreConfigBuilder::Request request;
        request.mode = mode;
        request.blockAds = ads;
        const QString original = QString::fromUtf8(CoreConfigBuilder::build(request));
        // The port is only written into the configuration and the endpoint here. Nothing listens
        // on it in this test.
        const auto prepared = TrafficStats::addStatsApi(original, 40123);
        QCOMPARE(prepared.endpoint.kind, TrafficEndpoint::V2rayApi);
        QCOMPARE(prepared.endpoint.port, quint16(40123));

        const QJsonObject before = parse(original);
        const QJsonObject after = parse(prepared.config);
        QCOMPARE(after.value("outbounds"), before.value("outbounds"));
        QCOMPARE(after.value("log"), before.value("log"));
        // In v2ray the mere presence of this object, even empty, turns the counters on. The two
        // policy flags below then make it count inbound traffic.
        QCOMPARE(after.value("stats"), QJsonValue(QJsonObject()));
        const QJsonObject system = after["policy"]["system"].toObject();
        QCOMPARE(system.value("statsInboundUplink"), QJsonValue(true));
        QCOMPARE(system.value("statsInboundDownlink"), QJsonValue(true));
        const QJsonObject api = after.value("api").toObject();
        QCOMPARE(api.value("services"), QJsonValue(QJsonArray{"StatsService"}));
        // Two tags are at work. This one names the API as a routing target, while endpoint.apiTag
        // names the inbound its calls come in by, and that is the one sumInbounds() has to leave
        // out.
        const QString apiTag = api.value("tag").toString();
        QVERIFY(!apiTag.isEmpty());

        // The service's inbounds as they came, then the API's, on loopback only.
        QJsonArray inbounds = after.value("inbounds").toArray();
        // The API's inbound is expected last. Taking it out leaves a list that must equal the
        // original one.
        const QJsonObject apiIn = inbounds.takeAt(inbounds.size() - 1).toObject();
        QCOMPARE(QJsonValue(inbounds), before.value("inbounds"));
        QCOMPARE(apiIn.value("tag").toString(), prepared.endpoint.apiTag);
        QCOMPARE(apiIn.value("listen"), QJsonValue("127.0.0.1"));
        QCOMPARE(apiIn.value("port"), QJsonValue(40123));
        // This protocol accepts a plain TCP connection without any proxy handshake, which is what
        // a gRPC client needs.
        QCOMPARE(apiIn.value("protocol"), QJsonValue("dokodemo-door"));

        // The API's rule first, then the service's rules in their order.
        const QJsonObject routing = after.value("routing").toObject();
        QJsonArray rules = routing.value("rules").toArray();
        // v2ray takes the first rule that matches, so behind a broader rule of the service the
        // API's calls could be sent to some other outbound.
        const QJsonObject first = rules.takeAt(0).toObject();
        QCOMPARE(first.value("inboundTag"), QJsonValue(QJsonArray{prepared.endpoint.apiTag}));
        QCOMPARE(first.value("outboundTag").toString(), apiTag);
        QCOMPARE(QJsonValue(rules), before["routing"]["rules"]);
        QCOMPARE(routing.value("domainStrategy"), before["routing"]["domainStrategy"]);
    }

    void whatTheServiceSetUpStays() {
        // Chosen to collide: the inbound tag "stats-api-in" and the outbound tag "stats-api" are
        // taken, the first inbound has no tag, and an API, a policy, stats and a rule exist
        // already.
        const QString original = QStringLiteral(R"({
            "inbounds": [{"port": 1080, "protocol": "socks"},
                         {"tag": "stats-api-in", "port": 1081, "protocol": "http"}],
            "outbounds": [{"tag": "stats-api", "protocol": "freedom"}],
            "api": {"tag": "mine", "services": ["HandlerService"]},
            "policy": {"levels": {"0": {"statsUserUplink": true}},
                       "system": {"statsOutboundUplink": true}},
            "stats": {},
            "routing": {"rules": [{"type": "field", "inboundTag": ["mine-in"], "outboundTag": "mine"}]}
        })");
        const auto prepared = TrafficStats::addStatsApi(original, 5000);
        const QJsonObject before = parse(original);
        const QJsonObject after = parse(prepared.config);
        // Its API's tag and services stay; StatsService joins them.
        QCOMPARE(after["api"]["tag"], QJsonValue("mine"));
        QCOMPARE(after["api"]["services"],
                 QJsonValue(QJsonArray{"HandlerService", "StatsService"}));
        QCOMPARE(after["policy"]["levels"], before["policy"]["levels"]);
        QCOMPARE(after["policy"]["system"]["statsOutboundUplink"], QJsonValue(true));
        // An untagged inbound gets a tag of its own (v2ray counts tagged inbounds only), and our
        // API inbound a tag no inbound or outbound has.
        const QJsonArray inbounds = after.value("inbounds").toArray();
        QCOMPARE(inbounds.size(), 3);
        QCOMPARE(inbounds[0]["tag"], QJsonValue("in-1"));
        QCOMPARE(inbounds[0]["port"], QJsonValue(1080));
        // An inbound that has a tag is compared whole, so no other key of it may change either.
        QCOMPARE(inbounds[1], before["inbounds"][1]);
        // "stats-api-in" is already used by the second inbound, so the new one gets the suffix -2.
        QCOMPARE(prepared.endpoint.apiTag, QStringLiteral("stats-api-in-2"));
        QCOMPARE(inbounds[2]["tag"], QJsonValue("stats-api-in-2"));
        const QJsonArray rules = after["routing"]["rules"].toArray();
        QCOMPARE(rules.size(), 2);
        // The new rule leads to the API tag that was there before, so no second API is set up
        // beside it.
        QCOMPARE(rules[0]["outboundTag"], QJsonValue("mine"));
        QCOMPARE(rules[1], before["routing"]["rules"][0]);
    }

    void unusableConfigurationsPassUnchanged_data() {
        QTest::addColumn<QString>("config");
        QTest::addColumn<int>("port");
        QTest::newRow("not JSON") << QStringLiteral("inbounds: http") << 5000;
        // QJsonDocument doesn't accept comments, so this text counts as unreadable and goes on as
        // it is.
        QTest::newRow("JSON with comments")
            << QStringLiteral("{\"inbounds\": [] // ours\n}") << 5000;
        QTest::newRow("an array") << QStringLiteral("[{\"inbounds\": []}]") << 5000;
        QTest::newRow("inbounds not a list") << QStringLiteral("{\"inbounds\": 5}") << 5000;
        QTest::newRow("routing not an object") << QStringLiteral("{\"routing\": []}") << 5000;
        QTest::newRow("rules not a list")
            << QStringLiteral("{\"routing\": {\"rules\": {}}}") << 5000;
        // Port 0 stands for none found. The configuration itself is usable here, and still nothing
        // may be added.
        QTest::newRow("no free port") << QStringLiteral("{}") << 0;
    }
    void unusableConfigurationsPassUnchanged() {
        QFETCH(QString, config);
        QFETCH(int, port);
        const auto prepared = TrafficStats::addStatsApi(config, quint16(port));
        // The text is compared, not the parsed JSON, so even a mere reformatting would fail. The
        // kind None tells the caller that there's no API to ask.
        QCOMPARE(prepared.config, config);
        QCOMPARE(prepared.endpoint.kind, TrafficEndpoint::None);
    }

    // The port must already be released when the function returns, or listen() on it would fail
    // here.
    void freePortIsFree() {
        const quint16 port = TrafficStats::freeLoopbackPort();
        QVERIFY(port != 0);
        QTcpServer server;
        QVERIFY(server.listen(QHostAddress::LocalHost, port));
    }

    // Readings (at ms, down, up; down < 0: no reading) and what the meter shows after each.
    void meter_data() {
        QTest::addColumn<QList<QList<qint64>>>("readings");
        QTest::addColumn<QList<QList<qint64>>>("shown");  // totals down, up; rate down, up or -1
        // The first reading goes into the totals whole but has nothing to be compared with, so it
        // has no rate. The second gives 2500 - 500 = 2000 down and 300 - 100 = 200 up over one
        // second.
        QTest::newRow("first reading counts from zero, then a rate per step")
            << QList<QList<qint64>>{{1000, 500, 100}, {2000, 2500, 300}, {4000, 2500, 300}}
            << QList<QList<qint64>>{{500, 100, -1, -1}, {2500, 300, 2000, 200}, {2500, 300, 0, 0}};
        // Down falls from 5000 to 100, so the core has started again. The 100 only becomes the new
        // base, and the next reading adds 1100 - 100 = 1000, giving 6000.
        QTest::newRow("a restarted core: new base, no rate, the total never falls")
            << QList<QList<qint64>>{{1000, 5000, 900}, {2000, 100, 10}, {3000, 1100, 20}}
            << QList<QList<qint64>>{
                   {5000, 900, -1, -1}, {5000, 900, -1, -1}, {6000, 910, 1000, 10}};
        // Up falls from 900 to 10 while down grows. The whole reading becomes the new base, so the
        // 1000 gained in down isn't counted, and the next step adds 500 and 20.
        QTest::newRow("one direction backwards is a restart too")
            << QList<QList<qint64>>{{1000, 5000, 900}, {2000, 6000, 10}, {3000, 6500, 30}}
            << QList<QList<qint64>>{{5000, 900, -1, -1}, {5000, 900, -1, -1}, {5500, 920, 500, 20}};
        // The base of 100 outlives the missing reading, so 300 adds 200 to the total. There's no
        // rate, as the step spans the gap.
        QTest::newRow("counters vanish and come back from the same core")
            << QList<QList<qint64>>{{1000, 100, 10},
                                    {2000, -1, 0},
                                    {3000, 300, 30},
                                    {4000, 400, 40}}
            << QList<QList<qint64>>{
                   {100, 10, -1, -1}, {100, 10, -1, -1}, {300, 30, -1, -1}, {400, 40, 100, 10}};
        // 50 is below the old base of 900, so the counters were restarted during the gap. The
        // totals stay until the next reading adds 150 - 50 = 100 and 6 - 5 = 1.
        QTest::newRow("counters vanish and a new core counts again")
            << QList<QList<qint64>>{{1000, 900, 90}, {2000, -1, 0}, {3000, 50, 5}, {4000, 150, 6}}
            << QList<QList<qint64>>{
                   {900, 90, -1, -1}, {900, 90, -1, -1}, {900, 90, -1, -1}, {1000, 91, 100, 1}};
        // The totals still grow, but with no time between the readings a rate would mean dividing
        // by zero.
        QTest::newRow("two readings in the same millisecond: no rate")
            << QList<QList<qint64>>{{1000, 100, 10}, {1000, 200, 20}}
            << QList<QList<qint64>>{{100, 10, -1, -1}, {200, 20, -1, -1}};
    }
    void meter() {
        QFETCH(QList<QList<qint64>>, readings);
        QFETCH(QList<QList<qint64>>, shown);
        TrafficMeter m;
        for (qsizetype i = 0; i < readings.size(); ++i) {
            const auto& r = readings[i];
            m.add(r[0], r[1] < 0 ? std::nullopt : std::optional(TrafficCounters{r[1], r[2]}));
            // live() follows the latest reading alone and turns true again as soon as counters are
            // back.
            QCOMPARE(m.live(), r[1] >= 0);
            const QList<qint64> got{m.totals().down, m.totals().up, m.rate() ? m.rate()->down : -1,
                                    m.rate() ? m.rate()->up : -1};
            QCOMPARE(got, shown[i]);
        }
    }

    void meterInterruptedGivesNoRateAcrossTheGap() {
        TrafficMeter m;
        m.add(1000, TrafficCounters{100, 10});
        // The base is kept, so the traffic of the gap still reaches the totals, 700 after 100.
        // Only the rate is dropped, because it would be an average over 59 seconds.
        m.interrupt();
        m.add(60000, TrafficCounters{700, 70});
        QVERIFY(!m.rate());
        // The parentheses around the braces keep the comma from splitting the macro's arguments.
        QCOMPARE(m.totals(), TrafficCounters({700, 70}));
        m.add(61000, TrafficCounters{800, 80});
        QCOMPARE(m.rate(), std::optional(TrafficCounters{100, 10}));
        // Unlike interrupt(), this clears the totals too.
        m.reset();
        QVERIFY(!m.live());
        QCOMPARE(m.totals(), TrafficCounters());
    }
};

QTEST_GUILESS_MAIN(TestTrafficStats)
#include "test_traffic_stats.moc"
