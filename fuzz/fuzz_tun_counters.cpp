// The reader of the tunnel engine's counters file (TrafficStats::parseCountersFile), on any bytes
// the file may hold. What it accepts is exactly the engine's form: writing it back gives the
// same bytes, and no count is negative.
#include "connection/traffic_stats.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    fuzz::initApp(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    const auto counters = TrafficStats::parseCountersFile(bytes);
    if (!counters) return 0;
    fuzz::check(counters->down >= 0 && counters->up >= 0, "negative count");
    fuzz::check(TrafficStats::formatCountersFile(*counters) == bytes, "accepted another form",
                QString::fromLatin1(bytes));
    return 0;
}
