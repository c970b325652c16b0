/*
 * Splits one JSON configuration into the engine's own settings and the text for the proxy engine.
 * parseEngineConfig reads and removes "tun", takes the port of the SOCKS inbound, marks the
 * outbounds if asked, and writes out what is left. The steps change one parsed value in turn, so
 * the writing has to come last. The output struct is filled along the way and can hold some new
 * values after a failure.
 */
#include "engine_config.h"

#include <nlohmann/json.hpp>

using nlohmann::json;

namespace {

// Wider than the helper's check of the same name: any prefix is allowed here, and capitals, '-'
// and '_' as well, so "tun-A" passes. The limit of 15 is the one Linux sets for interface names.
bool validDeviceName(const std::string& name) {
    if (name.empty() || name.size() > 15) return false;
    for (char c : name) {
        const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                        (c >= '0' && c <= '9') || c == '-' || c == '_';
        if (!ok) return false;
    }
    return true;
}

bool readTun(const json& tun, EngineConfig& out, std::string& error) {
    if (!tun.is_object()) return error = "\"tun\" must be an object", false;
    if (tun.contains("name")) {
        // Indexing a const json value needs the key to exist, so the contains test above must
        // stay.
        const json& n = tun["name"];
        if (!n.is_string() || !validDeviceName(n.get<std::string>())) {
            return error = "\"tun.name\" must be 1 to 15 letters, digits, '-' or '_'", false;
        }
        out.device = n.get<std::string>();
    }
    if (tun.contains("mtu")) {
        const json& m = tun["mtu"];
        if (!m.is_number_integer() || m.get<int64_t>() < 1280 || m.get<int64_t>() > 65520) {
            return error = "\"tun.mtu\" must be an integer from 1280 to 65520", false;
        }
        out.mtu = m.get<int>();
    }
    if (tun.contains("mark")) {
        const json& m = tun["mark"];
        // A mark is an unsigned 32-bit number and its upper half does not fit an int, so it is
        // read as 64 bits and narrowed after the check. Zero is refused because unmarked traffic
        // carries it already.
        if (!m.is_number_integer() || m.get<int64_t>() < 1 || m.get<int64_t>() > 0xffffffffLL) {
            return error = "\"tun.mark\" must be an integer from 1 to 4294967295", false;
        }
        out.mark = static_cast<uint32_t>(m.get<int64_t>());
    }
    return true;
}

// The engine relays into the first SOCKS inbound; it must be reachable on loopback without a
// password and relay UDP, or name lookups would have nowhere to go.
bool readSocksInbound(const json& config, EngineConfig& out, std::string& error) {
    const auto inbounds = config.find("inbounds");
    if (inbounds == config.end() || !inbounds->is_array()) {
        return error = "the configuration has no \"inbounds\" list", false;
    }
    for (const json& in : *inbounds) {
        // An inbound without "protocol" yields null here, which differs from "socks", so it is
        // passed over like the other kinds.
        if (!in.is_object() || in.value("protocol", json()) != "socks") continue;
        // A missing port becomes null and fails the integer test, as does a port given as a string
        // such as "1080".
        const json port = in.value("port", json());
        if (!port.is_number_integer() || port.get<int64_t>() < 1 || port.get<int64_t>() > 65535) {
            return error = "the SOCKS inbound needs a port from 1 to 65535", false;
        }
        const json listen = in.value("listen", json("127.0.0.1"));
        if (listen != "127.0.0.1" && listen != "0.0.0.0") {
            return error = "the SOCKS inbound must listen on 127.0.0.1", false;
        }
        const json settings = in.value("settings", json::object());
        // A missing "udp" counts as false, and only the JSON value true passes, not the string
        // "true".
        if (!settings.is_object() || settings.value("udp", json(false)) != true) {
            return error = "the SOCKS inbound must have \"udp\": true", false;
        }
        if (settings.value("auth", json("noauth")) != "noauth") {
            return error = "the SOCKS inbound must use \"auth\": \"noauth\"", false;
        }
        out.socksPort = static_cast<uint16_t>(port.get<int>());
        // The first SOCKS inbound decides. If it fails a check above, a later one that would pass
        // is not tried.
        return true;
    }
    return error = "the configuration has no SOCKS inbound", false;
}

bool markOutbounds(json& config, uint32_t mark, std::string& error) {
    const auto outbounds = config.find("outbounds");
    if (outbounds == config.end() || !outbounds->is_array() || outbounds->empty()) {
        return error = "the configuration has no \"outbounds\" list", false;
    }
    for (json& out : *outbounds) {
        if (!out.is_object()) return error = "an outbound is not an object", false;
        // Indexing adds a missing key as null, which the next line turns into an object. Settings
        // already there are kept, and in the end only "mark" inside "sockopt" is set or replaced.
        json& stream = out["streamSettings"];
        if (stream.is_null()) stream = json::object();
        if (!stream.is_object())
            return error = "an outbound's \"streamSettings\" is not an object", false;
        json& sockopt = stream["sockopt"];
        if (sockopt.is_null()) sockopt = json::object();
        if (!sockopt.is_object())
            return error = "an outbound's \"sockopt\" is not an object", false;
        sockopt["mark"] = mark;
    }
    return true;
}

}  // namespace

bool parseEngineConfig(const std::string& text, EngineConfig& out, std::string& error, bool mark) {
    json config = json::parse(text, nullptr, false);
    if (config.is_discarded()) return error = "the configuration is not valid JSON", false;
    if (!config.is_object()) return error = "the configuration is not a JSON object", false;
    if (const auto tun = config.find("tun"); tun != config.end()) {
        if (!readTun(*tun, out, error)) return false;
        // readTun has copied what it needs by now; the iterator is no longer valid after the
        // erase.
        config.erase(tun);
    }
    if (!readSocksInbound(config, out, error)) return false;
    // Has to follow readTun: out.mark then holds the caller's "tun.mark" or, without one, whatever
    // the struct came with, 0x7674 by default.
    if (mark && !markOutbounds(config, out.mark, error)) return false;
    // The text is written anew from the parsed value, so spacing and key order can differ from the
    // input.
    out.proxyConfig = config.dump();
    return true;
}
