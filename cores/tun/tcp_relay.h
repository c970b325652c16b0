#pragma once

#include <cstdint>
#include <vector>

#include "event_loop.h"

class Tunnel;

// One translated TCP flow: the connection accepted from the device, and a connection through
// the proxy engine's SOCKS inbound to where the flow was really going. Closes both ends
// together and tells the tunnel.
class TcpRelay {
  public:
    TcpRelay(Tunnel& tunnel, int appFd, uint16_t natPort, uint32_t dst, uint16_t dport);
    ~TcpRelay();
    TcpRelay(const TcpRelay&) = delete;
    TcpRelay& operator=(const TcpRelay&) = delete;

  private:
    enum class State { Connecting, Handshake, Piping, Done };
    struct Pipe {
        std::vector<uint8_t> buf;
        size_t off = 0, len = 0;
        bool eof = false, shut = false;
    };

    void onSocks(uint32_t events);
    void onApp(uint32_t events);
    bool pump(Pipe& p, int from, int to, bool up);
    void update();
    void finish(bool reset);

    Tunnel& tunnel_;
    int app_;
    int proxy_ = -1;
    uint16_t natPort_;
    State state_ = State::Connecting;
    std::vector<uint8_t> request_;
    std::vector<uint8_t> reply_;
    Pipe up_;    // program to proxy engine
    Pipe down_;  // proxy engine to program
    EventLoop::Watch appWatch_;
    EventLoop::Watch proxyWatch_;
    uint32_t appEvents_ = 0, proxyEvents_ = 0;
};
