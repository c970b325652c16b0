/*
 * Checks, rewrites and builds raw IP packets in byte buffers. An IPv4 packet goes through
 * parseIpv4, which fills a view pointing into the caller's buffer; rewriteTcp then relies on that
 * view matching the bytes. Packets built from nothing get full checksums from sum16 and fold,
 * while rewritten ones are only adjusted for the words that change, so the payload is not read
 * again.
 */
#include "packet.h"

namespace packet {

namespace {

// Gives the unfolded sum, so that pieces can be chained through `sum`. An odd last byte counts as
// the high half of a word, so only the final piece may have an odd length.
uint32_t sum16(const uint8_t* p, size_t n, uint32_t sum = 0) {
    for (; n > 1; p += 2, n -= 2) sum += get16(p);
    if (n) sum += uint32_t(p[0]) << 8;
    return sum;
}

// Carries are added back in until 16 bits remain: 0x12345 becomes 0x2345 + 1 = 0x2346, and its
// complement 0xdcb9 is the checksum.
uint16_t fold(uint32_t sum) {
    while (sum >> 16) sum = (sum & 0xffff) + (sum >> 16);
    return static_cast<uint16_t>(~sum);
}

// One's-complement update of the checksum at `check` for a 16-bit word going from `from` to
// `to` (RFC 1624, eqn. 3).
void adjust(uint8_t* check, uint16_t from, uint16_t to) {
    uint32_t sum = uint16_t(~get16(check)) + uint32_t(uint16_t(~from)) + to;
    // Three 16-bit terms can need two folds: 0x1ffff becomes 0x10000, then 1. Worked through,
    // check 0x1000 with a word going from 0x0050 to 0x1f90 sums to 0x20f3e, folds to 0x0f40 and
    // gives 0xf0bf.
    sum = (sum & 0xffff) + (sum >> 16);
    sum = (sum & 0xffff) + (sum >> 16);
    put16(check, uint16_t(~sum));
}

void adjust32(uint8_t* check, uint32_t from, uint32_t to) {
    adjust(check, uint16_t(from >> 16), uint16_t(to >> 16));
    adjust(check, uint16_t(from), uint16_t(to));
}

}  // namespace

bool parseIpv4(uint8_t* data, size_t length, Ipv4View& v) {
    if (length < 20 || (data[0] >> 4) != 4) return false;
    const size_t ihl = size_t(data[0] & 0x0f) * 4;
    const size_t total = get16(data + 2);
    // The buffer may be longer than the packet; from here on the header's own total length counts,
    // not `length`.
    if (ihl < 20 || total < ihl || total > length) return false;
    // More-fragments set or a non-zero offset: not a whole datagram.
    if (get16(data + 6) & 0x3fff) return false;
    v.data = data;
    v.length = total;
    v.ipHeader = ihl;
    v.protocol = data[9];
    v.src = get32(data + 12);
    v.dst = get32(data + 16);
    // Zero stands for any other protocol, which the next line turns away.
    const size_t need = v.protocol == kTcp ? 20 : v.protocol == kUdp ? 8 : 0;
    if (!need || total - ihl < need) return false;
    if (v.protocol == kTcp && total - ihl < size_t(data[ihl + 12] >> 4) * 4) return false;
    if (v.protocol == kUdp && (get16(data + ihl + 4) < 8 || get16(data + ihl + 4) > total - ihl)) {
        return false;
    }
    v.sport = get16(data + ihl);
    v.dport = get16(data + ihl + 2);
    return true;
}

void rewriteTcp(Ipv4View& v, uint32_t src, uint16_t sport, uint32_t dst, uint16_t dport) {
    uint8_t* tcp = v.transport();
    uint8_t* ipCheck = v.data + 10;
    uint8_t* tcpCheck = tcp + 16;
    // The adjustments need the old addresses and ports, which the view still holds; it is updated
    // last, so that a further rewrite starts from the right values. The IP checksum covers no
    // ports.
    adjust32(ipCheck, v.src, src);
    adjust32(ipCheck, v.dst, dst);
    // The TCP checksum covers the addresses through the pseudo-header.
    adjust32(tcpCheck, v.src, src);
    adjust32(tcpCheck, v.dst, dst);
    adjust(tcpCheck, v.sport, sport);
    adjust(tcpCheck, v.dport, dport);
    put32(v.data + 12, src);
    put32(v.data + 16, dst);
    put16(tcp, sport);
    put16(tcp + 2, dport);
    v.src = src;
    v.dst = dst;
    v.sport = sport;
    v.dport = dport;
}

std::vector<uint8_t> buildUdp4(uint32_t src, uint16_t sport, uint32_t dst, uint16_t dport,
                               const uint8_t* payload, size_t size) {
    // 20 bytes of IP header and 8 of UDP. The length field has 16 bits, so `size` may be at most
    // 65507.
    std::vector<uint8_t> p(28 + size, 0);
    uint8_t* ip = p.data();
    ip[0] = 0x45;
    put16(ip + 2, uint16_t(p.size()));
    put16(ip + 6, 0x4000);  // don't fragment
    ip[8] = 64;
    ip[9] = kUdp;
    put32(ip + 12, src);
    put32(ip + 16, dst);
    // Summed while the checksum field is still zero, as the calculation requires; the UDP checksum
    // below depends on the same.
    put16(ip + 10, fold(sum16(ip, 20)));
    uint8_t* udp = ip + 20;
    put16(udp, sport);
    put16(udp + 2, dport);
    put16(udp + 4, uint16_t(8 + size));
    if (size) std::copy(payload, payload + size, udp + 8);
    uint32_t sum = sum16(ip + 12, 8);  // pseudo-header: addresses, protocol, length
    sum += kUdp + uint32_t(8 + size);
    uint16_t check = fold(sum16(udp, 8 + size, sum));
    // In UDP over IPv4 a zero field means "no checksum", so a computed zero is sent as its equal,
    // 0xffff.
    put16(udp + 6, check ? check : 0xffff);
    return p;
}

std::vector<uint8_t> refuseIpv6Tcp(const uint8_t* data, size_t length) {
    // 60 is the fixed IPv6 header plus a minimal TCP header. TCP must follow directly, so a packet
    // with extension headers gets no answer.
    if (length < 60 || (data[0] >> 4) != 6 || data[6] != kTcp) return {};
    const uint8_t* tcp = data + 40;
    const uint8_t flags = tcp[13];
    if (flags & kRst) return {};
    const size_t payload = get16(data + 4);
    if (payload < 20 || 40 + payload > length) return {};
    const size_t dataLen = payload - size_t(tcp[12] >> 4) * 4;
    // SYN and FIN each take one sequence number: a bare SYN with sequence 1000 is answered with
    // 1001.
    uint32_t ack =
        get32(tcp + 4) + uint32_t(dataLen) + ((flags & kSyn) ? 1 : 0) + ((flags & 0x01) ? 1 : 0);

    std::vector<uint8_t> p(60, 0);
    p[0] = 0x60;
    put16(p.data() + 4, 20);
    p[6] = kTcp;
    p[7] = 64;
    std::copy(data + 24, data + 40, p.data() + 8);  // source: the address it was sent to
    std::copy(data + 8, data + 24, p.data() + 24);  // destination: the sender
    uint8_t* t = p.data() + 40;
    put16(t, get16(tcp + 2));
    put16(t + 2, get16(tcp));
    // A segment with an acknowledgement gets a reset whose sequence number is the one it expects
    // next; without one, the reset must acknowledge the segment to be accepted.
    if (flags & kAck) {
        put32(t + 4, get32(tcp + 8));
        t[13] = kRst;
    } else {
        put32(t + 8, ack);
        t[13] = kRst | kAck;
    }
    t[12] = 5 << 4;
    uint32_t sum = sum16(p.data() + 8, 32);
    sum += 20 + kTcp;
    put16(t + 16, fold(sum16(t, 20, sum)));
    return p;
}

}  // namespace packet
