/*
 * Relays one program socket's datagrams through a SOCKS5 proxy on the loopback address, without
 * blocking. A TCP control connection asks for the association, and its reply names the address
 * that a second, UDP socket then talks to. Outgoing datagrams are framed at once and queued until
 * that socket exists; answers are unwrapped, rebuilt as IPv4 packets and written to the device.
 * When the control connection fails or closes, the session leaves the event loop and reports its
 * key to the tunnel.
 */
#include "udp_session.h"

#include <netinet/in.h>
#include <sys/epoll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

#include "socks.h"
#include "tunnel.h"

namespace {

constexpr size_t kMaxWaiting = 64;
// Name lookups finish in a moment; anything quiet this long is over.
constexpr auto kIdle = std::chrono::seconds(60);

}  // namespace

UdpSession::UdpSession(Tunnel& tunnel, uint64_t key, uint32_t src, uint16_t sport)
    : tunnel_(tunnel),
      key_(key),
      src_(src),
      sport_(sport),
      last_(std::chrono::steady_clock::now()) {
    controlWatch_.onEvent = [this](uint32_t e) { onControl(e); };
    udpWatch_.onEvent = [this](uint32_t) { onDatagram(); };
    control_ = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(tunnel.socksPort());
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (control_ < 0 || (connect(control_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 &&
                         errno != EINPROGRESS)) {
        // Deferred to the loop because finish() reports to the tunnel, which must not happen while
        // this object is still being constructed.
        tunnel_.loop().later([this] { finish(); });
        return;
    }
    tunnel_.loop().add(control_, EPOLLOUT, &controlWatch_);
}

UdpSession::~UdpSession() {
    if (control_ >= 0) close(control_);
    if (udp_ >= 0) close(udp_);
}

// Traffic in either direction renews last_; at exactly 60 seconds the session still counts as
// live.
bool UdpSession::idleSince(std::chrono::steady_clock::time_point now) const {
    return now - last_ > kIdle;
}

void UdpSession::send(uint32_t dst, uint16_t dport, const uint8_t* data, size_t size) {
    if (done_) return;
    last_ = std::chrono::steady_clock::now();
    std::vector<uint8_t> framed(socks::kUdpHeader + size);
    socks::putUdpHeader(framed.data(), dst, dport);
    std::copy(data, data + size, framed.data() + socks::kUdpHeader);
    if (udp_ >= 0) {
        if (::send(udp_, framed.data(), framed.size(), MSG_NOSIGNAL) > 0) tunnel_.countUp(size);
        return;
    }
    // With 64 datagrams queued, the 65th is dropped and the older ones stay.
    if (waiting_.size() < kMaxWaiting) waiting_.push_back(std::move(framed));
}

void UdpSession::onControl(uint32_t events) {
    if (!requested_) {
        int err = 0;
        socklen_t len = sizeof err;
        // Writability only says the connect has ended; SO_ERROR says whether it succeeded.
        getsockopt(control_, SOL_SOCKET, SO_ERROR, &err, &len);
        if (err || (events & (EPOLLERR | EPOLLHUP))) return finish();
        // The address our datagrams will come from is not known yet: zeros, as RFC 1928 allows.
        const auto request = socks::request(socks::kUdpAssociate, 0, 0);
        if (::send(control_, request.data(), request.size(), MSG_NOSIGNAL) !=
            ssize_t(request.size())) {
            return finish();
        }
        requested_ = true;
        tunnel_.loop().modify(control_, EPOLLIN, &controlWatch_);
        return;
    }
    uint8_t buf[512];
    const ssize_t n = recv(control_, buf, sizeof buf, 0);
    if (n < 0 && errno == EAGAIN) return;
    // The association lives as long as its control connection.
    if (n <= 0 || udp_ >= 0) return finish();
    // The reply may come in pieces, so bytes gather here until parseReply returns a positive
    // length; zero waits for more, negative ends the session.
    reply_.insert(reply_.end(), buf, buf + n);
    uint32_t addr = 0;
    uint16_t port = 0;
    const long used = socks::parseReply(reply_.data(), reply_.size(), addr, port);
    if (used < 0) return finish();
    if (used == 0) return;
    // A zero address names no relay host, so the proxy's own is used. Host byte order here; htonl
    // follows.
    if (addr == 0) addr = INADDR_LOOPBACK;
    udp_ = socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    sockaddr_in relay{};
    relay.sin_family = AF_INET;
    relay.sin_port = htons(port);
    relay.sin_addr.s_addr = htonl(addr);
    if (udp_ < 0 || connect(udp_, reinterpret_cast<sockaddr*>(&relay), sizeof relay) != 0) {
        return finish();
    }
    tunnel_.loop().add(udp_, EPOLLIN, &udpWatch_);
    flush();
}

void UdpSession::flush() {
    for (const auto& d : waiting_) {
        if (::send(udp_, d.data(), d.size(), MSG_NOSIGNAL) > 0)
            tunnel_.countUp(d.size() - socks::kUdpHeader);
    }
    waiting_.clear();
}

void UdpSession::onDatagram() {
    uint8_t buf[65536];
    // At most 64 datagrams a call, so one busy session cannot hold up the loop.
    for (int i = 0; i < 64; ++i) {
        const ssize_t n = recv(udp_, buf, sizeof buf, 0);
        if (n < 0) return;
        // Only IPv4 senders can be answered on the device; fragments are not used by the engine.
        if (size_t(n) < socks::kUdpHeader || buf[2] != 0 || buf[3] != 1) continue;
        last_ = std::chrono::steady_clock::now();
        // Bytes 4 to 7 hold the sender's address and 8 to 9 its port; they become the packet's
        // source.
        const auto p =
            packet::buildUdp4(packet::get32(buf + 4), packet::get16(buf + 8), src_, sport_,
                              buf + socks::kUdpHeader, size_t(n) - socks::kUdpHeader);
        tunnel_.writeToTun(p.data(), p.size());
        tunnel_.countDown(size_t(n) - socks::kUdpHeader);
    }
}

void UdpSession::finish() {
    if (done_) return;
    done_ = true;
    controlWatch_.closed = udpWatch_.closed = true;
    if (control_ >= 0) tunnel_.loop().remove(control_);
    if (udp_ >= 0) tunnel_.loop().remove(udp_);
    waiting_.clear();
    // Last, since the tunnel owns this session and may destroy it here.
    tunnel_.sessionClosed(key_);
}
