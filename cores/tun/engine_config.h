#pragma once

#include <cstdint>
#include <string>

// What the engine takes from the configuration on standard input. The configuration is the
// proxy engine's own (v2ray 4.x JSON) plus an optional "tun" object for the engine; the engine
// removes that object and marks every outbound, so that the proxy engine's own traffic leaves
// beside the device instead of looping into it.
struct EngineConfig {
    std::string device = "vantiro0";
    int mtu = 9000;
    uint32_t mark = 0x7674;
    uint16_t socksPort = 0;   // the proxy engine's SOCKS inbound (UDP enabled) on loopback
    std::string proxyConfig;  // the text handed to the proxy engine
};

// Parses and checks `text`. On failure returns false and one line in `error`. Without `mark`
// (the helper's arrangement, where a rule on the engine user's uid keeps its traffic outside the
// tunnel) the outbounds are left unmarked: marking needs a right the engine then lacks.
bool parseEngineConfig(const std::string& text, EngineConfig& out, std::string& error,
                       bool mark = true);
