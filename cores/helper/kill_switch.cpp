/*
 * Builds the nftables script text for a firewall plan and reads the API host names from the
 * deployment settings. Nothing here runs nft or looks a name up: firewallScript returns a string,
 * and the host names go back to the caller, whose plan later carries numeric addresses. Text from
 * outside is checked before use on both paths. The functions share no state, so each can be called
 * alone.
 */
#include "kill_switch.h"

#include <arpa/inet.h>
#include <sys/socket.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>

#include "request.h"

namespace {

const char* const kLan4 = "10.0.0.0/8, 172.16.0.0/12, 192.168.0.0/16, 169.254.0.0/16";
const char* const kLan6 = "fc00::/7, fe80::/10";

// Only numeric addresses ever reach the script, so nothing in it can come from a name.
bool numeric(const std::string& a, int family) {
    unsigned char buf[sizeof(in6_addr)];
    return inet_pton(family, a.c_str(), buf) == 1;
}

std::string elements(const std::vector<std::string>& addrs, int family) {
    std::string out;
    for (const auto& a : addrs) {
        if (!numeric(a, family)) continue;
        out += (out.empty() ? "" : ", ") + a;
    }
    return out;
}

// The colon is accepted so that IPv6 literals pass as hosts; 253 is the longest name DNS can carry
// in text form.
bool validHostName(const std::string& h) {
    if (h.empty() || h.size() > 253) return false;
    return std::all_of(h.begin(), h.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
               c == '.' || c == '-' || c == ':';
    });
}

}  // namespace

bool needsTable(const FirewallPlan& plan) {
    return plan.armed || !plan.device.empty();
}

std::string firewallScript(const FirewallPlan& plan) {
    std::string s = "table inet vantiro {}\ndelete table inet vantiro\n";
    // Ending here leaves only the make and delete lines, so applying the script removes the table.
    if (!needsTable(plan)) return s;
    // False for an empty or refused name, and the rules that name the device are then left out.
    // The name is written between quotes in the script, so it has to pass this check first.
    const bool device = validDeviceName(plan.device);
    const std::string uid = std::to_string(plan.engineUid);
    s += "table inet vantiro {\n";
    const std::string e4 = elements(plan.api4, AF_INET), e6 = elements(plan.api6, AF_INET6);
    s +=
        "  set api4 { type ipv4_addr; " + (e4.empty() ? "" : "elements = { " + e4 + " }; ") + "}\n";
    s +=
        "  set api6 { type ipv6_addr; " + (e6.empty() ? "" : "elements = { " + e6 + " }; ") + "}\n";
    s += "  chain output {\n";
    // The policy decides for packets no rule below has settled. Unarmed, they pass, and the drops
    // for port 53 are all that is held back.
    s += std::string("    type filter hook output priority 0; policy ") +
         (plan.armed ? "drop" : "accept") + ";\n";
    s += "    meta skuid " + uid + " accept\n";
    // A local stub resolver is reached over loopback; its own queries then take the tunnel.
    s += "    oifname \"lo\" accept\n";
    if (device) {
        // Name lookups go through the tunnel, whatever server they ask.
        s += "    oifname != \"" + plan.device + "\" udp dport 53 drop\n";
        s += "    oifname != \"" + plan.device + "\" tcp dport 53 drop\n";
        s += "    oifname \"" + plan.device + "\" accept\n";
    }
    if (plan.armed) {
        // Neighbour discovery stays on the link and carries nothing; without it no IPv6
        // exception (API host, local network) can be reached.
        s += "    icmpv6 type { nd-neighbor-solicit, nd-neighbor-advert, nd-router-solicit } "
             "accept\n";
        s += "    ip daddr @api4 accept\n";
        s += "    ip6 daddr @api6 accept\n";
        if (plan.allowLan) {
            s += std::string("    ip daddr { ") + kLan4 + " } accept\n";
            s += std::string("    ip6 daddr { ") + kLan6 + " } accept\n";
        }
    }
    s += "  }\n}\n";
    return s;
}

std::vector<std::string> parseApiHosts(std::string_view text, std::string& error) {
    if (text.size() > 64 * 1024)
        return error = "the deployment settings are too large", std::vector<std::string>{};
    // With exceptions off, broken JSON gives a discarded value, which is not an object either, so
    // one check covers both cases.
    const auto doc = nlohmann::json::parse(text, nullptr, false);
    if (!doc.is_object())
        return error = "the deployment settings are not a JSON object", std::vector<std::string>{};
    const auto hosts = doc.find("api_hosts");
    if (hosts == doc.end() || !hosts->is_array() || hosts->empty() || hosts->size() > 8)
        return error = "the deployment settings have no \"api_hosts\" list",
               std::vector<std::string>{};
    std::vector<std::string> out;
    // One bad entry refuses the whole list instead of leaving a shorter one.
    for (const auto& h : *hosts) {
        if (!h.is_string() || !validHostName(h.get_ref<const std::string&>()))
            return error = "the deployment settings hold an invalid API host",
                   std::vector<std::string>{};
        out.push_back(h.get<std::string>());
    }
    return out;
}

std::vector<std::string> readApiHosts(const std::string& path, std::string& error) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return error = "cannot read " + path, std::vector<std::string>{};
    std::string text;
    // One byte over the limit: a larger file fills all 65537 bytes and is refused as too large,
    // instead of being cut and parsed.
    text.resize(64 * 1024 + 1);
    in.read(text.data(), std::streamsize(text.size()));
    text.resize(size_t(in.gcount()));
    return parseApiHosts(text, error);
}
