// The root helper's reader of a caller's Connect request. What it accepts must be what the
// helper relies on without checking again: a device name it may make, an MTU in range, and the
// configuration passed on unchanged and within the size cap. The installed deployment settings'
// host list goes through the same kind of check.
#include <string>

#include "fuzz_support.h"
#include "kill_switch.h"
#include "request.h"

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    fuzz::initApp(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    TunnelRequest request;
    std::string why;
    if (parseTunnelRequest(text, request, why)) {
        fuzz::check(validDeviceName(request.device), "accepted a device name it must not make",
                    QString::fromStdString(request.device));
        fuzz::check(request.mtu >= 1280 && request.mtu <= 65520, "accepted an MTU out of range");
        fuzz::check(request.config == text && text.size() <= kMaxConfigBytes,
                    "changed or over-long configuration passed on");
    } else {
        fuzz::check(!why.empty(), "rejected without a reason");
    }
    why.clear();
    const auto hosts = parseApiHosts(text, why);
    fuzz::check(!hosts.empty() || !why.empty(), "host list rejected without a reason");
    for (const auto& host : hosts) {
        fuzz::check(host.find_first_of(" ;{}\"\n") == std::string::npos,
                    "accepted a host that could break the firewall script",
                    QString::fromStdString(host));
    }
    return 0;
}
