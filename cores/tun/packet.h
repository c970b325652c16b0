#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// IPv4 and IPv6 header access for the packets the device gives and takes. Addresses and ports
// are kept in host order; the buffers hold network order.
namespace packet {

constexpr uint8_t kTcp = 6;
constexpr uint8_t kUdp = 17;
constexpr uint8_t kSyn = 0x02, kRst = 0x04, kAck = 0x10;

inline uint16_t get16(const uint8_t* p) {
    return static_cast<uint16_t>(p[0] << 8 | p[1]);
}
inline uint32_t get32(const uint8_t* p) {
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}
inline void put16(uint8_t* p, uint16_t v) {
    p[0] = uint8_t(v >> 8);
    p[1] = uint8_t(v);
}
inline void put32(uint8_t* p, uint32_t v) {
    put16(p, uint16_t(v >> 16));
    put16(p + 2, uint16_t(v));
}

// A TCP or UDP packet over IPv4, not fragmented, with its transport header complete.
struct Ipv4View {
    uint8_t* data = nullptr;
    size_t length = 0;    // of the IP packet
    size_t ipHeader = 0;  // bytes
    uint8_t protocol = 0;
    uint32_t src = 0, dst = 0;
    uint16_t sport = 0, dport = 0;
    uint8_t* transport() const { return data + ipHeader; }
    uint8_t tcpFlags() const { return transport()[13]; }
};

// Fills `view` when `data` holds such a packet; false for anything else (other protocols,
// fragments, truncated or malformed headers).
bool parseIpv4(uint8_t* data, size_t length, Ipv4View& view);

// Rewrites the addresses and ports of a TCP packet in place, keeping both checksums right
// by incremental update.
void rewriteTcp(Ipv4View& view, uint32_t src, uint16_t sport, uint32_t dst, uint16_t dport);

// A complete IPv4 UDP packet from src:sport to dst:dport carrying `payload`.
std::vector<uint8_t> buildUdp4(uint32_t src, uint16_t sport, uint32_t dst, uint16_t dport,
                               const uint8_t* payload, size_t size);

// For an IPv6 TCP segment other than a reset, the reset that refuses it (so a program falls
// back to IPv4 at once instead of waiting); empty for anything else.
std::vector<uint8_t> refuseIpv6Tcp(const uint8_t* data, size_t length);

}  // namespace packet
