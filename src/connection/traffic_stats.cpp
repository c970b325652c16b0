/*
 * Rewrites a proxy core's JSON configuration so that its byte counters can be queried, and reads
 * counters back over gRPC or from a small text file. addStatsApi() returns the new configuration
 * with an endpoint that holds the port and the inbound tag it chose. The core has to run that
 * configuration before TrafficProbe::query() can get an answer from the endpoint, and
 * sumInbounds() uses the tag to leave out the polling traffic itself. An answer that doesn't parse
 * becomes nullopt, not zero, so a failed reading can't pass for an idle core.
 */
#include "connection/traffic_stats.h"

#include <QFile>
#include <QHostAddress>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>
#include <QTcpServer>
#include <QUrl>

#include "net/network.h"

namespace TrafficStats {

namespace {

const QString kTag = QStringLiteral("tag");

// `wanted`, or `wanted-2`, `wanted-3`, ... whichever no inbound or outbound carries yet.
QString freshTag(const QString& wanted, QSet<QString>& taken) {
    // With "in-1" and "in-1-2" taken, the loop stops at "in-1-3"; the result joins `taken`, so a
    // later call can't hand it out again.
    QString tag = wanted;
    for (int n = 2; taken.contains(tag); ++n) tag = wanted + QLatin1Char('-') + QString::number(n);
    taken.insert(tag);
    return tag;
}

// A member that must be an object or an array when present.
template <typename T>
std::optional<T> member(const QJsonObject& o, const QString& key) {
    // Absent and null both yield an empty T to fill in; a value of another type yields nullopt,
    // and addTo() then gives up instead of overwriting it.
    const QJsonValue v = o.value(key);
    if (v.isUndefined() || v.isNull()) return T();
    if constexpr (std::is_same_v<T, QJsonObject>) {
        if (v.isObject()) return v.toObject();
    } else {
        if (v.isArray()) return v.toArray();
    }
    return std::nullopt;
}

// Edits copies of the members and writes them back to `root` at the end, so a nullopt return
// leaves `root` untouched. Otherwise returns the tag of the new API inbound.
std::optional<QString> addTo(QJsonObject& root, quint16 port) {
    auto inbounds = member<QJsonArray>(root, QStringLiteral("inbounds"));
    const auto outbounds = member<QJsonArray>(root, QStringLiteral("outbounds"));
    auto api = member<QJsonObject>(root, QStringLiteral("api"));
    auto policy = member<QJsonObject>(root, QStringLiteral("policy"));
    auto routing = member<QJsonObject>(root, QStringLiteral("routing"));
    const auto stats = member<QJsonObject>(root, QStringLiteral("stats"));
    if (!inbounds || !outbounds || !api || !policy || !routing || !stats) return std::nullopt;
    auto system = member<QJsonObject>(*policy, QStringLiteral("system"));
    auto rules = member<QJsonArray>(*routing, QStringLiteral("rules"));
    if (!system || !rules) return std::nullopt;

    QSet<QString> taken;
    for (const QJsonArray* list : {&std::as_const(*inbounds), &*outbounds}) {
        for (const QJsonValue& v : *list) {
            const QString tag = v.toObject().value(kTag).toString();
            if (!tag.isEmpty()) taken.insert(tag);
        }
    }
    for (qsizetype i = 0; i < inbounds->size(); ++i) {
        QJsonObject in = inbounds->at(i).toObject();
        // Existing tags stay, since rules may refer to them. An untagged third inbound becomes
        // "in-3", or "in-3-2" when "in-3" is taken.
        if (!inbounds->at(i).isObject() || !in.value(kTag).toString().isEmpty()) continue;
        in.insert(kTag, freshTag(QStringLiteral("in-%1").arg(i + 1), taken));
        inbounds->replace(i, in);
    }

    // An `api` the service already set up keeps its tag and services; StatsService joins them.
    QString apiTag = api->value(kTag).toString();
    if (apiTag.isEmpty()) {
        apiTag = freshTag(QStringLiteral("stats-api"), taken);
        api->insert(kTag, apiTag);
    }
    QJsonArray services = api->value(QStringLiteral("services")).toArray();
    if (!services.contains(QStringLiteral("StatsService")))
        services.append(QStringLiteral("StatsService"));
    api->insert(QStringLiteral("services"), services);

    const QString inTag = freshTag(QStringLiteral("stats-api-in"), taken);
    inbounds->append(QJsonObject{
        {kTag, inTag},
        {QStringLiteral("listen"), QStringLiteral("127.0.0.1")},
        {QStringLiteral("port"), int(port)},
        {QStringLiteral("protocol"), QStringLiteral("dokodemo-door")},
        {QStringLiteral("settings"), QJsonObject{{QStringLiteral("address"), "127.0.0.1"}}}});
    // First, so that no rule of the service sends the API's traffic elsewhere.
    rules->prepend(QJsonObject{{QStringLiteral("type"), QStringLiteral("field")},
                               {QStringLiteral("inboundTag"), QJsonArray{inTag}},
                               {QStringLiteral("outboundTag"), apiTag}});
    system->insert(QStringLiteral("statsInboundUplink"), true);
    system->insert(QStringLiteral("statsInboundDownlink"), true);
    // The nested objects are copies, so `system` has to go back into `policy`, and `policy` into
    // `root`, for the flags to reach the output.
    policy->insert(QStringLiteral("system"), *system);
    routing->insert(QStringLiteral("rules"), *rules);

    root.insert(QStringLiteral("inbounds"), *inbounds);
    root.insert(QStringLiteral("api"), *api);
    root.insert(QStringLiteral("policy"), *policy);
    root.insert(QStringLiteral("routing"), *routing);
    // v2ray switches statistics on by the presence of this object, so it is written even when
    // empty.
    root.insert(QStringLiteral("stats"), *stats);
    return inTag;
}

// Adds `v` to `sum`; false on a negative value or an overflow (no real counter does either).
bool accumulate(qint64& sum, qint64 v) {
    // On overflow the builtin still stores the wrapped value in `sum`, so a caller has to discard
    // the sum on false, as sumInbounds() does.
    return v >= 0 && !__builtin_add_overflow(sum, v, &sum);
}

std::optional<qint64> decimal(QByteArrayView digits) {
    // The engine's own form only: no sign, no leading zero.
    if (digits.isEmpty() || digits.size() > 19 || (digits.size() > 1 && digits[0] == '0'))
        return std::nullopt;
    qint64 v = 0;
    for (const char c : digits) {
        if (c < '0' || c > '9') return std::nullopt;
        // Nineteen digits can still be too many: 9223372036854775808 passes the length test and
        // overflows when its final 8 is added.
        if (__builtin_mul_overflow(v, 10, &v) || __builtin_add_overflow(v, c - '0', &v))
            return std::nullopt;
    }
    return v;
}

}  // namespace

Prepared addStatsApi(const QString& config, quint16 port) {
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(config.toUtf8(), &error);
    // Port 0 is what freeLoopbackPort() yields on failure; it gets the original text back with a
    // None endpoint.
    if (port == 0 || error.error != QJsonParseError::NoError || !doc.isObject())
        return {config, {}};
    QJsonObject root = doc.object();
    const auto apiInbound = addTo(root, port);
    if (!apiInbound) return {config, {}};
    return {QString::fromUtf8(QJsonDocument(root).toJson(QJsonDocument::Compact)),
            {TrafficEndpoint::V2rayApi, port, *apiInbound, {}}};
}

quint16 freeLoopbackPort() {
    // Listening on port 0 lets the system choose. The probe closes on return so that the core can
    // bind the port, which isn't reserved in between.
    QTcpServer probe;
    if (!probe.listen(QHostAddress::LocalHost, 0)) return 0;
    return probe.serverPort();
}

std::optional<TrafficCounters> sumInbounds(const QList<V2rayStatsWire::Stat>& stats,
                                           const QString& apiTag) {
    static const QByteArray prefix = "inbound>>>";
    static const QByteArray down = ">>>traffic>>>downlink";
    static const QByteArray up = ">>>traffic>>>uplink";
    const QByteArray api = apiTag.toUtf8();
    TrafficCounters sum;
    // Tells an idle core from an empty answer: one user inbound at 0 gives a count of zero, none
    // at all gives nullopt.
    bool any = false;
    for (const auto& stat : stats) {
        if (!stat.name.startsWith(prefix)) continue;
        const bool isDown = stat.name.endsWith(down);
        if (!isDown && !stat.name.endsWith(up)) continue;
        // "inbound>>>in-1>>>traffic>>>downlink" has 35 bytes; less 10 for the prefix and 21 for
        // the suffix, 4 remain for "in-1".
        const qsizetype tagSize = stat.name.size() - prefix.size() - (isDown ? down : up).size();
        // The size is negative when prefix and suffix share their ">>>", as in
        // "inbound>>>traffic>>>downlink": 28 - 10 - 21 = -3.
        if (tagSize < 0 || stat.name.mid(prefix.size(), tagSize) == api) continue;
        if (!accumulate(isDown ? sum.down : sum.up, stat.value)) return std::nullopt;
        any = true;
    }
    if (!any) return std::nullopt;
    return sum;
}

std::optional<TrafficCounters> parseCountersFile(QByteArrayView bytes) {
    const QList<QByteArrayView> lines = [&] {
        QList<QByteArrayView> out;
        qsizetype from = 0;
        for (qsizetype i = 0; i < bytes.size(); ++i) {
            if (bytes[i] != '\n') continue;
            out.append(bytes.sliced(from, i - from));
            from = i + 1;
        }
        // "uplink 5\ndownlink 1" leaves `from` at 9 of 19 bytes; without this, a number cut short
        // could be read as a smaller count.
        if (from != bytes.size()) out.clear();  // a last line without its end: a torn write
        return out;
    }();
    if (lines.size() != 2 || !lines[0].startsWith("uplink ") || !lines[1].startsWith("downlink "))
        return std::nullopt;
    const auto up = decimal(lines[0].sliced(7));
    const auto down = decimal(lines[1].sliced(9));
    if (!up || !down) return std::nullopt;
    // The file puts uplink first, the struct down first.
    return TrafficCounters{*down, *up};
}

QByteArray formatCountersFile(const TrafficCounters& c) {
    return "uplink " + QByteArray::number(c.up) + "\ndownlink " + QByteArray::number(c.down) + '\n';
}

}  // namespace TrafficStats

namespace {

quint64 g_queries = 0;

// The API answers at once on loopback; a second is ample and keeps a stalled core from
// holding the next question back for long.
ExchangeLimits statsLimits() {
    ExchangeLimits l;
    l.connectTimeoutMs = 1000;
    l.receiveTimeoutMs = 1000;
    l.deadlineMs = 2000;
    l.maxBodyBytes = 1024 * 1024;
    return l;
}

}  // namespace

quint64 TrafficProbe::queriesSent() {
    return g_queries;
}

bool TrafficProbe::query(const TrafficEndpoint& endpoint, Done done) {
    if (m_open) return false;
    ++g_queries;
    switch (endpoint.kind) {
        case TrafficEndpoint::None:
            done(std::nullopt);
            return true;
        case TrafficEndpoint::CountersFile: {
            QFile f(endpoint.path);
            // The engine writes a few dozen bytes; anything longer is not its file.
            const QByteArray bytes = f.open(QIODevice::ReadOnly) ? f.read(256) : QByteArray();
            // A missing or unreadable file arrives as empty bytes, which split into no lines and
            // give nullopt.
            done(TrafficStats::parseCountersFile(bytes));
            return true;
        }
        case TrafficEndpoint::V2rayApi:
            break;
    }
    ExchangeRequest request;
    request.method = QByteArrayLiteral("POST");
    request.url = QUrl(QStringLiteral("http://127.0.0.1:%1%2")
                           .arg(endpoint.port)
                           .arg(QLatin1String(V2rayStatsWire::kQueryStatsPath)));
    request.headers = {{QByteArrayLiteral("te"), QByteArrayLiteral("trailers")}};
    request.body =
        V2rayStatsWire::frame(V2rayStatsWire::encodeQueryStatsRequest("inbound>>>", false));
    request.bodyType = QByteArrayLiteral("application/grpc");
    request.http2Direct = true;
    request.limits = statsLimits();
    // Raised before send(), so that it can't overwrite the false a callback has already set.
    m_open = true;
    // The tag is copied because `endpoint` is a reference that may not outlive this call.
    Network::send(
        std::move(request), this, [this, apiTag = endpoint.apiTag, done](const ExchangeResult& r) {
            // Cleared before `done` runs, so that `done` may itself start the next query.
            m_open = false;
            // A gRPC error comes as a 200 with no message (its status in the trailers).
            const auto message =
                r.failed || !r.isStatus(200, 200) ? std::nullopt : V2rayStatsWire::unframe(r.body);
            const auto stats =
                message ? V2rayStatsWire::decodeQueryStatsResponse(*message) : std::nullopt;
            done(stats ? TrafficStats::sumInbounds(*stats, apiTag) : std::nullopt);
        });
    return true;
}
