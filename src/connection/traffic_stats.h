#pragma once

#include <QByteArrayView>
#include <QList>
#include <QObject>
#include <QString>
#include <functional>
#include <optional>

#include "connection/traffic_meter.h"
#include "connection/v2ray_stats_wire.h"

// Where the running core's byte counters can be read.
struct TrafficEndpoint {
    enum Kind { None, V2rayApi, CountersFile };
    Kind kind = None;
    quint16 port = 0;  // V2rayApi: the statistics API on 127.0.0.1
    QString apiTag;    // V2rayApi: the API's own inbound, whose traffic is not the user's
    QString path;      // CountersFile: what the tunnel engine rewrites
    bool operator==(const TrafficEndpoint&) const = default;
};

namespace TrafficStats {

// The file the tunnel engine keeps in its directory (-D): "uplink N\ndownlink N\n", rewritten
// at most once a second while its counts change, removed when it ends.
inline constexpr char kTunnelCountersFile[] = "tun-counters";

struct Prepared {
    QString config;
    TrafficEndpoint endpoint;  // None when the configuration was left as it came
};
// The proxy core's configuration with what its statistics need and nothing more: `stats`, the
// inbound counters in `policy.system`, an `api` with StatsService, a dokodemo-door API inbound on
// 127.0.0.1:`port` and the rule that sends it to the API, first among the rules. Inbounds without
// a tag get one (v2ray counts tagged inbounds only). Outbounds and the other rules stay as they
// came. A configuration that is not a JSON object is handed back unchanged.
Prepared addStatsApi(const QString& config, quint16 port);
// A port on 127.0.0.1 that nothing listens on at the moment of asking; 0 when none is found.
quint16 freeLoopbackPort();

// The user's traffic in an answer of QueryStats: every inbound's counters but the API's own.
// None when the answer has no inbound counter to sum.
std::optional<TrafficCounters> sumInbounds(const QList<V2rayStatsWire::Stat>& stats,
                                           const QString& apiTag);
// The tunnel engine's counters file; none unless it is exactly that form.
std::optional<TrafficCounters> parseCountersFile(QByteArrayView bytes);
QByteArray formatCountersFile(const TrafficCounters& counters);

}  // namespace TrafficStats

// Reads the counters of an endpoint, one question at a time. The v2ray API is asked over
// cleartext HTTP/2 (gRPC) on loopback through the program's network stack, under short limits;
// the tunnel engine's file is read at once.
class TrafficProbe : public QObject {
    Q_OBJECT
  public:
    using Done = std::function<void(std::optional<TrafficCounters>)>;
    using QObject::QObject;

    // `done` follows once (at once for a file or no endpoint). False, and no call of `done`,
    // while an earlier question is still open.
    bool query(const TrafficEndpoint& endpoint, Done done);
    // Questions sent to any endpoint in this run (tests count them).
    static quint64 queriesSent();

  private:
    bool m_open = false;
};
