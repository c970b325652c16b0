#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "packet.h"

// The client side of SOCKS5 (RFC 1928) as the engine speaks it to the proxy engine's inbound:
// no authentication, CONNECT and UDP ASSOCIATE, IPv4 destinations. The greeting and the
// request go out together; the answer to both is read in one go.
namespace socks {

constexpr uint8_t kConnect = 1;
constexpr uint8_t kUdpAssociate = 3;

inline std::vector<uint8_t> request(uint8_t command, uint32_t addr, uint16_t port) {
    std::vector<uint8_t> out{5, 1, 0, 5, command, 0, 1, 0, 0, 0, 0, 0, 0};
    packet::put32(out.data() + 7, addr);
    packet::put16(out.data() + 11, port);
    return out;
}

// Reads the method choice and the reply from `data`. Gives the bytes used (0: incomplete,
// -1: refused or malformed); the bound address and port are set for an IPv4 reply.
inline long parseReply(const uint8_t* d, size_t n, uint32_t& addr, uint16_t& port) {
    if (n < 2) return 0;
    if (d[0] != 5 || d[1] != 0) return -1;
    if (n < 7) return 0;
    if (d[2] != 5 || d[3] != 0) return -1;
    size_t addrLen = d[5] == 1 ? 4 : d[5] == 4 ? 16 : d[5] == 3 ? size_t(1) + d[6] : 0;
    if (!addrLen) return -1;
    const size_t total = 2 + 4 + addrLen + 2;
    if (n < total) return 0;
    addr = d[5] == 1 ? packet::get32(d + 6) : 0;
    port = packet::get16(d + total - 2);
    return long(total);
}

// UDP relay header (RSV RSV FRAG ATYP ADDR PORT) for an IPv4 destination.
constexpr size_t kUdpHeader = 10;
inline void putUdpHeader(uint8_t* out, uint32_t addr, uint16_t port) {
    out[0] = out[1] = out[2] = 0;
    out[3] = 1;
    packet::put32(out + 4, addr);
    packet::put16(out + 8, port);
}

}  // namespace socks
