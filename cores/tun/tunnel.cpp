/*
 * Moves packets between the device descriptor and the proxy engine. IPv6 packets are answered with
 * a reset or dropped; IPv4 ones go to onTcp or onUdp. onTcp rewrites addresses through nat_ and
 * writes the packet back to the device, so the kernel itself completes the connection with
 * listener_; onAccept then uses the peer's port as the index into nat_ to learn the real
 * destination and starts a relay. UDP goes to one session per source address and port. Ended
 * relays and sessions leave their maps at once but are deleted later through the loop.
 */
#include "tunnel.h"

#include <fcntl.h>
#include <netinet/in.h>
#include <sys/epoll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "system.h"
#include "tcp_relay.h"
#include "udp_session.h"

namespace {

constexpr uint32_t kFirstNatPort = 1024;
constexpr auto kUnacceptedLife = std::chrono::seconds(30);
// After a relay ends, the last segments of the closing handshake still need their way back.
constexpr auto kClosedLinger = std::chrono::seconds(10);

}  // namespace

Tunnel::Tunnel(EventLoop& loop, int tunFd, uint16_t socksPort)
    : loop_(loop), tun_(tunFd), socksPort_(socksPort), nat_(65536), buffer_(65536) {
    nextPort_ = kFirstNatPort;
}

// The descriptor passed in as tunFd is not closed here, so it stays the caller's to close.
Tunnel::~Tunnel() {
    relays_.clear();
    sessions_.clear();
    if (listener_ >= 0) close(listener_);
}

bool Tunnel::start(std::string& error) {
    listener_ = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(sys::kTunAddress);
    socklen_t len = sizeof a;
    // The port in the address is left zero, so the kernel picks a free one at bind; getsockname
    // reads it back because onTcp must write it into each redirected packet.
    if (listener_ < 0 || bind(listener_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
        listen(listener_, 4096) != 0 ||
        getsockname(listener_, reinterpret_cast<sockaddr*>(&a), &len) != 0) {
        error = std::string("cannot listen on the device address: ") + strerror(errno);
        return false;
    }
    listenPort_ = ntohs(a.sin_port);
    tunWatch_.onEvent = [this](uint32_t) { onTunReadable(); };
    listenWatch_.onEvent = [this](uint32_t) { onAccept(); };
    loop_.add(tun_, EPOLLIN, &tunWatch_);
    loop_.add(listener_, EPOLLIN, &listenWatch_);
    return true;
}

void Tunnel::writeToTun(const uint8_t* data, size_t size) {
    // A full device queue drops the packet, as a congested link would; TCP resends.
    if (write(tun_, data, size) < 0 && errno != EAGAIN) {
    }
}

void Tunnel::onTunReadable() {
    // The cap of 256 packets per wake-up gives the loop's other watches a turn when the device is
    // busy.
    for (int i = 0; i < 256; ++i) {
        const ssize_t n = read(tun_, buffer_.data(), buffer_.size());
        if (n <= 0) return;
        onPacket(buffer_.data(), size_t(n));
    }
}

void Tunnel::onPacket(uint8_t* data, size_t size) {
    if (size && (data[0] >> 4) == 6) {
        const auto reset = packet::refuseIpv6Tcp(data, size);
        if (!reset.empty()) writeToTun(reset.data(), reset.size());
        return;
    }
    packet::Ipv4View v;
    if (!packet::parseIpv4(data, size, v)) return;
    if (v.protocol == packet::kTcp)
        onTcp(v);
    else
        onUdp(v);
}

void Tunnel::onTcp(packet::Ipv4View& v) {
    if (v.src == sys::kTunAddress && v.sport == listenPort_ && v.dst == sys::kFakePeer) {
        // The listening socket answering a translated flow: back to what the program expects.
        const Nat& e = nat_[v.dport];
        if (!e.used) return;
        packet::rewriteTcp(v, e.dst, e.dport, e.src, e.sport);
        writeToTun(v.data, v.length);
        return;
    }
    // SYN without ACK marks a first packet. A repeated SYN on a flow that is not closed keeps its
    // port, so retransmission does not create a second translation.
    const bool opening = (v.tcpFlags() & (packet::kSyn | packet::kAck)) == packet::kSyn;
    const FlowKey key = flowKey(v.src, v.sport, v.dst, v.dport);
    int port = -1;
    if (auto it = byFlow_.find(key); it != byFlow_.end()) {
        port = it->second;
        // A program reusing its port for a new connection to the same place.
        if (opening && nat_[port].closed) {
            release(uint16_t(port));
            port = -1;
        }
    }
    if (port < 0) {
        if (!opening) return;
        port = allocate(v);
        if (port < 0) return;
    }
    packet::rewriteTcp(v, sys::kFakePeer, uint16_t(port), sys::kTunAddress, listenPort_);
    writeToTun(v.data, v.length);
}

int Tunnel::allocate(const packet::Ipv4View& v) {
    // Round robin: a port comes back only after every other one has served, long after the
    // kernel has forgotten its last connection.
    for (uint32_t tries = 0; tries < 65536 - kFirstNatPort; ++tries) {
        const uint32_t port = nextPort_;
        nextPort_ = nextPort_ >= 65535 ? kFirstNatPort : nextPort_ + 1;
        Nat& e = nat_[port];
        if (e.used) continue;
        e = Nat{v.src, v.dst, v.sport, v.dport, true, false, false, Clock::now()};
        byFlow_[flowKey(v.src, v.sport, v.dst, v.dport)] = uint16_t(port);
        return int(port);
    }
    // Every port from 1024 to 65535 is in use; onTcp then drops the SYN.
    return -1;
}

void Tunnel::release(uint16_t port) {
    Nat& e = nat_[port];
    if (!e.used) return;
    // The key is rebuilt from the entry, so this must come before the entry is cleared.
    byFlow_.erase(flowKey(e.src, e.sport, e.dst, e.dport));
    e = Nat{};
}

void Tunnel::onAccept() {
    for (;;) {
        sockaddr_in peer{};
        socklen_t len = sizeof peer;
        const int fd = accept4(listener_, reinterpret_cast<sockaddr*>(&peer), &len,
                               SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd < 0) return;
        const uint16_t port = ntohs(peer.sin_port);
        Nat& e = nat_[port];
        // Other local programs could connect to the listening address directly; without a
        // matching, not yet accepted translation there is no destination to relay to, so the
        // connection is closed.
        if (ntohl(peer.sin_addr.s_addr) != sys::kFakePeer || !e.used || e.accepted) {
            close(fd);
            continue;
        }
        e.accepted = true;
        relays_[port] = std::make_unique<TcpRelay>(*this, fd, port, e.dst, e.dport);
    }
}

void Tunnel::relayClosed(uint16_t natPort) {
    Nat& e = nat_[natPort];
    // The translation outlives the relay: since restarts here, and sweep frees the entry after
    // kClosedLinger.
    e.closed = true;
    e.since = Clock::now();
    // Freed after this round of events: its watches may still be in the fetched batch.
    auto it = relays_.find(natPort);
    if (it == relays_.end()) return;
    TcpRelay* relay = it->second.release();
    relays_.erase(it);
    loop_.later([relay] { delete relay; });
}

void Tunnel::onUdp(packet::Ipv4View& v) {
    const uint64_t key = uint64_t(v.src) << 16 | v.sport;
    auto it = sessions_.find(key);
    if (it == sessions_.end()) {
        it = sessions_.emplace(key, std::make_unique<UdpSession>(*this, key, v.src, v.sport)).first;
    }
    const uint8_t* payload = v.transport() + 8;
    // The UDP length field counts its own 8-byte header, so a value of 36 means 28 bytes of
    // payload.
    const size_t size = packet::get16(v.transport() + 4) - 8;
    it->second->send(v.dst, v.dport, payload, size);
}

void Tunnel::sessionClosed(uint64_t key) {
    auto it = sessions_.find(key);
    if (it == sessions_.end()) return;
    UdpSession* s = it->second.release();
    sessions_.erase(it);
    loop_.later([s] { delete s; });
}

// An accepted flow that has not closed is kept however long it is silent. The age is measured from
// allocation for unaccepted entries and from closing for closed ones.
void Tunnel::sweep() {
    const auto now = Clock::now();
    for (uint32_t port = kFirstNatPort; port < 65536; ++port) {
        const Nat& e = nat_[port];
        if (!e.used) continue;
        if ((e.closed && now - e.since > kClosedLinger) ||
            (!e.accepted && now - e.since > kUnacceptedLife)) {
            release(uint16_t(port));
        }
    }
    // Keys are gathered first because sessionClosed erases from sessions_, which would invalidate
    // the iterator of the loop above.
    std::vector<uint64_t> idle;
    for (auto& [key, s] : sessions_) {
        if (s->idleSince(now)) idle.push_back(key);
    }
    for (uint64_t key : idle) sessionClosed(key);
}
