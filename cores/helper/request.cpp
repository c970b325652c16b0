/*
 * Checks a caller's tunnel configuration and takes the device name and MTU from it. Size and
 * nesting are tested on the raw text before the JSON parser sees it, and the fields are read only
 * afterwards. The text is stored for the engine as received, not written anew from the parsed
 * value. The result is built aside and moved to the caller at the end, so a refused request leaves
 * its old contents untouched.
 */
#include "request.h"

#include <nlohmann/json.hpp>

using nlohmann::json;

namespace {

// nlohmann's parser is iterative, but its serialiser and comparisons recurse: bound the nesting
// before anything touches the value.
bool depthWithin(std::string_view text, int limit) {
    // Counts open brackets outside strings; with a limit of 64 the sixty-fifth level is refused. A
    // backslash skips the next character, so an escaped quote does not end the string. Surplus
    // closing brackets can take the count below zero, but such text is not JSON and fails in the
    // parser.
    int depth = 0;
    bool inString = false;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (inString) {
            if (c == '\\')
                ++i;
            else if (c == '"')
                inString = false;
        } else if (c == '"') {
            inString = true;
        } else if (c == '{' || c == '[') {
            if (++depth > limit) return false;
        } else if (c == '}' || c == ']') {
            --depth;
        }
    }
    return true;
}

}  // namespace

bool validDeviceName(std::string_view name) {
    constexpr std::string_view prefix = "vantiro";
    // The prefix has 7 characters and Linux allows 15 in an interface name, which leaves 1 to 8
    // after it: "vantiro0" passes, "vantiro" alone does not.
    if (name.size() <= prefix.size() || name.size() > 15 || name.substr(0, prefix.size()) != prefix)
        return false;
    for (char c : name.substr(prefix.size())) {
        if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'))) return false;
    }
    return true;
}

bool parseTunnelRequest(std::string_view text, TunnelRequest& out, std::string& error) {
    if (text.size() > kMaxConfigBytes) {
        return error = "the configuration is larger than " +
                       std::to_string(kMaxConfigBytes / 1024) + " KiB",
               false;
    }
    if (!depthWithin(text, kMaxJsonDepth)) {
        return error = "the configuration nests deeper than " + std::to_string(kMaxJsonDepth) +
                       " levels",
               false;
    }
    const json config = json::parse(text, nullptr, false);
    if (config.is_discarded()) return error = "the configuration is not valid JSON", false;
    if (!config.is_object()) return error = "the configuration is not a JSON object", false;
    TunnelRequest result;
    // A missing "tun", or a missing field in it, keeps the defaults of TunnelRequest.
    if (const auto tun = config.find("tun"); tun != config.end()) {
        if (!tun->is_object()) return error = "\"tun\" must be an object", false;
        if (const auto name = tun->find("name"); name != tun->end()) {
            if (!name->is_string() || !validDeviceName(name->get_ref<const std::string&>())) {
                return error = "\"tun.name\" must be \"vantiro\" and up to 8 letters or digits",
                       false;
            }
            result.device = name->get<std::string>();
        }
        if (const auto mtu = tun->find("mtu"); mtu != tun->end()) {
            // The range is tested in 64 bits before the value is narrowed to int, so a huge number
            // cannot wrap into range. 1500.0 is refused too, because it parses as a floating-point
            // number.
            if (!mtu->is_number_integer() || mtu->get<int64_t>() < 1280 ||
                mtu->get<int64_t>() > 65520) {
                return error = "\"tun.mtu\" must be an integer from 1280 to 65520", false;
            }
            result.mtu = mtu->get<int>();
        }
    }
    result.config.assign(text);
    out = std::move(result);
    return true;
}
