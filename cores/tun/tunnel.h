#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "event_loop.h"
#include "packet.h"

class TcpRelay;
class UdpSession;

// Carries what the device gives into the proxy engine. TCP stays with the kernel's own stack:
// each flow's packets are readdressed to a listening socket of this engine (and the answers
// back), and the translation table says where an accepted connection was really going. UDP
// datagrams are relayed by this engine through SOCKS5 UDP ASSOCIATE. IPv6 is refused.
class Tunnel {
  public:
    using Clock = std::chrono::steady_clock;

    Tunnel(EventLoop& loop, int tunFd, uint16_t socksPort);
    ~Tunnel();

    bool start(std::string& error);
    // Frees translations and UDP sessions that have gone quiet; call about once a second.
    void sweep();

    // Payload bytes carried for the system's programs: from them into the proxy engine (up) and
    // back to them (down), TCP and UDP.
    struct Counters {
        uint64_t up = 0;
        uint64_t down = 0;
        bool operator==(const Counters&) const = default;
    };
    const Counters& counters() const { return counters_; }
    void countUp(size_t bytes) { counters_.up += bytes; }
    void countDown(size_t bytes) { counters_.down += bytes; }

    EventLoop& loop() { return loop_; }
    uint16_t socksPort() const { return socksPort_; }
    void writeToTun(const uint8_t* data, size_t size);
    void relayClosed(uint16_t natPort);
    void sessionClosed(uint64_t key);

  private:
    struct Nat {
        uint32_t src = 0, dst = 0;
        uint16_t sport = 0, dport = 0;
        bool used = false;
        bool accepted = false;
        bool closed = false;
        Clock::time_point since;
    };
    struct FlowHash {
        size_t operator()(const std::pair<uint64_t, uint64_t>& k) const {
            return std::hash<uint64_t>()(k.first * 0x9E3779B97F4A7C15ULL ^ k.second);
        }
    };
    using FlowKey = std::pair<uint64_t, uint64_t>;
    static FlowKey flowKey(uint32_t src, uint16_t sport, uint32_t dst, uint16_t dport) {
        return {uint64_t(src) << 32 | dst, uint64_t(sport) << 16 | dport};
    }

    void onTunReadable();
    void onPacket(uint8_t* data, size_t size);
    void onTcp(packet::Ipv4View& v);
    void onUdp(packet::Ipv4View& v);
    void onAccept();
    int allocate(const packet::Ipv4View& v);
    void release(uint16_t port);

    EventLoop& loop_;
    int tun_;
    uint16_t socksPort_;
    int listener_ = -1;
    uint16_t listenPort_ = 0;
    EventLoop::Watch tunWatch_;
    EventLoop::Watch listenWatch_;
    std::vector<Nat> nat_;
    std::unordered_map<FlowKey, uint16_t, FlowHash> byFlow_;
    uint32_t nextPort_ = 0;
    std::unordered_map<uint16_t, std::unique_ptr<TcpRelay>> relays_;
    std::unordered_map<uint64_t, std::unique_ptr<UdpSession>> sessions_;
    std::vector<uint8_t> buffer_;
    Counters counters_;
};
