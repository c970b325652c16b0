#pragma once

#include <sys/types.h>

#include <string>
#include <string_view>
#include <vector>

// The helper's one nftables table, `inet vantiro`, written whole and replaced in one transaction.
struct FirewallPlan {
    bool armed = false;                   // nothing leaves but the exceptions below
    bool allowLan = false;                // the private and link-local ranges are exceptions too
    std::string device;                   // the tunnel's device while it exists, else empty
    uid_t engineUid = 0;                  // the engines' own traffic always leaves
    std::vector<std::string> api4, api6;  // the service's API addresses stay reachable
};

// True when the plan needs a table at all (armed, or a tunnel whose DNS must stay inside it).
bool needsTable(const FirewallPlan& plan);

// The script for `nft -f -`: the table is made (so that deleting it cannot fail), deleted and, when
// needed, written anew, all in one transaction.
std::string firewallScript(const FirewallPlan& plan);

// The API host names of the installed deployment settings (its "api_hosts"); empty when the file
// is missing or does not hold a valid list.
std::vector<std::string> readApiHosts(const std::string& path, std::string& error);
// Parses the deployment text itself (the reader above, without the file).
std::vector<std::string> parseApiHosts(std::string_view text, std::string& error);

// Resolves `hosts` through the system resolver into numeric IPv4 and IPv6 addresses; literal
// addresses are taken as they are. Gives up after `timeoutMs`: a name not found by then adds
// nothing.
void resolveHosts(const std::vector<std::string>& hosts, std::vector<std::string>& v4,
                  std::vector<std::string>& v6, int timeoutMs);
