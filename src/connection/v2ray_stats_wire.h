#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <optional>

// The little of gRPC and protobuf that v2ray's StatsService.QueryStats needs, written by hand:
// QueryStatsRequest {string pattern = 1; bool reset = 2;}, QueryStatsResponse {repeated Stat
// stat = 1;}, Stat {string name = 1; int64 value = 2;}, each message in gRPC's framing (one flag
// byte, 0 for uncompressed, then a four-byte big-endian length).
namespace V2rayStatsWire {

struct Stat {
    QByteArray name;
    qint64 value = 0;
    bool operator==(const Stat&) const = default;
};

// The request path of the unary call (HTTP/2 POST, content-type application/grpc).
inline constexpr char kQueryStatsPath[] = "/v2ray.core.app.stats.command.StatsService/QueryStats";

QByteArray encodeQueryStatsRequest(QByteArrayView pattern, bool reset);
// The counters of an answer; none when the bytes are not a well-formed QueryStatsResponse.
// Fields it does not know are skipped, as protobuf readers do.
std::optional<QList<Stat>> decodeQueryStatsResponse(QByteArrayView message);
// The inverse, for tests and the fuzz target.
QByteArray encodeQueryStatsResponse(const QList<Stat>& stats);

QByteArray frame(QByteArrayView message);
// The single uncompressed message of a unary answer's body; none for anything else (compressed,
// truncated, several messages or trailing bytes).
std::optional<QByteArray> unframe(QByteArrayView body);

}  // namespace V2rayStatsWire
