// The reader of the proxy core's statistics answers (connection/v2ray_stats_wire.h): a gRPC body
// as v2ray's StatsService sends it, then the protobuf QueryStatsResponse inside. Whatever goes in
// it answers; what it accepts writes back to a message that reads the same, and the sum of the
// user's traffic never fails for a reason other than a bad counter.
#include "connection/traffic_stats.h"
#include "connection/v2ray_stats_wire.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    fuzz::initApp(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    // The input as a whole body, and (so that mutations reach the message) as a message alone.
    const auto message = V2rayStatsWire::unframe(bytes);
    if (message)
        fuzz::check(V2rayStatsWire::frame(*message) == bytes, "frame is not unframe's inverse");
    for (const QByteArray& m : {message.value_or(QByteArray()), bytes}) {
        const auto stats = V2rayStatsWire::decodeQueryStatsResponse(m);
        if (!stats) continue;
        const auto again = V2rayStatsWire::decodeQueryStatsResponse(
            V2rayStatsWire::encodeQueryStatsResponse(*stats));
        fuzz::check(again == stats, "written answer reads otherwise");
        const auto sum = TrafficStats::sumInbounds(*stats, QStringLiteral("stats-api-in"));
        if (sum) fuzz::check(sum->down >= 0 && sum->up >= 0, "negative sum");
    }
    return 0;
}
