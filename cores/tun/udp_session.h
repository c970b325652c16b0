#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <vector>

#include "event_loop.h"

class Tunnel;

// The UDP traffic of one program socket (source address and port) through one SOCKS5 UDP
// association: datagrams wait while the association is made, answers come back to the device
// with the sender the proxy engine names.
class UdpSession {
  public:
    UdpSession(Tunnel& tunnel, uint64_t key, uint32_t src, uint16_t sport);
    ~UdpSession();
    UdpSession(const UdpSession&) = delete;
    UdpSession& operator=(const UdpSession&) = delete;

    void send(uint32_t dst, uint16_t dport, const uint8_t* data, size_t size);
    bool idleSince(std::chrono::steady_clock::time_point now) const;

  private:
    void onControl(uint32_t events);
    void onDatagram();
    void flush();
    void finish();

    Tunnel& tunnel_;
    uint64_t key_;
    uint32_t src_;
    uint16_t sport_;
    int control_ = -1;
    int udp_ = -1;
    bool requested_ = false;
    bool done_ = false;
    std::vector<uint8_t> reply_;
    std::deque<std::vector<uint8_t>> waiting_;  // SOCKS-framed, until the association stands
    std::chrono::steady_clock::time_point last_;
    EventLoop::Watch controlWatch_;
    EventLoop::Watch udpWatch_;
};
