#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// What the helper takes from a caller's Connect: the tunnel configuration as the service sends
// it (the proxy engine's JSON plus an optional "tun" object). The helper reads only the device
// name and the MTU; the rest goes unread to the unprivileged engine, which checks it itself.
struct TunnelRequest {
    std::string device = "vantiro0";
    int mtu = 9000;
    std::string config;  // handed to the engine as it came
};

constexpr size_t kMaxConfigBytes = 256 * 1024;
constexpr int kMaxJsonDepth = 64;

// False with one line in `error` for anything the helper will not act on.
bool parseTunnelRequest(std::string_view text, TunnelRequest& out, std::string& error);

// A device name the helper may create: "vantiro" followed by up to 8 letters or digits, so a
// caller can never name (and take over) a device of another program.
bool validDeviceName(std::string_view name);
