#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

// What the helper does to the system, each with fixed argument vectors and no shell.
namespace net {

// Routing: the engine user's own traffic keeps the main table; everything else goes to the
// tunnel's table, whose default route is the device.
constexpr int kTable = 7474;
constexpr int kEngineRulePriority = 7470;
constexpr int kTunnelRulePriority = 7472;
constexpr const char* kTunCidr = "198.18.0.1/30";

// Runs a program from the system's own directories with a minimal environment, `input` on its
// standard input. Gives its exit status; the first line it wrote to standard error goes to `err`.
int run(const std::vector<std::string>& argv, const std::string& input = {},
        std::string* err = nullptr);

// Creates the TUN device `name` owned by `uid`. -1 with `error` set when it cannot (a device of
// that name exists already, or the kernel refuses).
int createTun(const std::string& name, uid_t uid, gid_t gid, std::string& error);

bool setUpRouting(const std::string& device, int mtu, uid_t engineUid, std::string& error);
// Removes the rules and flushes the table; harmless when nothing is there.
void tearDownRouting();
// Removes a device named `name` when one is left.
void removeDevice(const std::string& name);

// Replaces the firewall table with `script` (nft -f -).
bool applyFirewall(const std::string& script, std::string& error);

}  // namespace net
