#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <vector>

// Everything the engine asks of the system: the right to manage the network, the device, the
// routes and rules, and the proxy engine process.
namespace sys {

// Address plan of the device: the engine's own end and the made-up peer that translated flows
// appear to come from. Both lie in the benchmarking range, away from real networks.
constexpr uint32_t kTunAddress = 0xC6120001;  // 198.18.0.1
constexpr uint32_t kFakePeer = 0xC6120002;    // 198.18.0.2
constexpr const char* kTunCidr = "198.18.0.1/30";
// Policy routing: one table and one rule per address family, at fixed places so that a later
// start can find what a killed engine left.
constexpr int kTable = 7474;
constexpr int kRulePriority = 7472;

// CAP_NET_ADMIN in the permitted set, made effective and passed on (ambient) to the commands
// and the proxy engine this process starts. False when the right is missing.
bool acquireNetAdmin();

// Runs a command found in the system's own directories with a fixed, minimal environment (no
// variable of the caller's reaches a program that holds the right). Gives its exit status;
// what it wrote to standard error goes to `err`.
int run(const std::vector<std::string>& argv, std::string* err = nullptr);

// Opens the TUN device `name`. -1 with `error` set when it cannot; `inUse` says whether a
// device of that name already exists.
int openTun(const std::string& name, std::string& error, bool& inUse);

// Addresses the device, raises it and routes every IPv4 and IPv6 flow without `mark` into it.
bool setUpRouting(const std::string& device, int mtu, uint32_t mark, std::string& error);
// Removes the rules and the routing table; safe to call when nothing is there.
void tearDownRouting();

// The proxy engine (Debian's v2ray) with `config` on its standard input, data files in
// `assetDir`. Ends with the engine (parent-death signal).
pid_t startProxyEngine(const std::string& config, const std::string& assetDir, std::string& error);
// True while something listens on TCP 127.0.0.1:port (or on every address) here.
bool portAccepts(uint16_t port);

}  // namespace sys
