/*
 * Carries one TCP flow both ways between a connection accepted from the device and a SOCKS5
 * CONNECT through the local proxy port, driven by epoll events. The flow connects, sends its
 * request, reads the reply and then pipes; the program's socket is left unread until piping
 * begins. While piping, an event on either socket pumps both directions, and update() then derives
 * the next event masks from what the two buffers hold. Every failure and the orderly end go
 * through finish().
 */
#include "tcp_relay.h"

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/epoll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

#include "socks.h"
#include "tunnel.h"

namespace {

constexpr size_t kPipeBuffer = 128 * 1024;

}  // namespace

TcpRelay::TcpRelay(Tunnel& tunnel, int appFd, uint16_t natPort, uint32_t dst, uint16_t dport)
    : tunnel_(tunnel),
      app_(appFd),
      natPort_(natPort),
      request_(socks::request(socks::kConnect, dst, dport)) {
    // Both handlers capture this and the loop gets the addresses of the watches, so the relay must
    // stay in place while registered.
    appWatch_.onEvent = [this](uint32_t e) { onApp(e); };
    proxyWatch_.onEvent = [this](uint32_t e) { onSocks(e); };
    proxy_ = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(tunnel.socksPort());
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const int one = 1;
    if (proxy_ >= 0) setsockopt(proxy_, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    setsockopt(app_, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    if (proxy_ < 0 ||
        (connect(proxy_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 && errno != EINPROGRESS)) {
        // Still constructing: the tunnel learns of the end after this round of events.
        tunnel_.loop().later([this] { finish(true); });
        return;
    }
    up_.buf.resize(kPipeBuffer);
    down_.buf.resize(kPipeBuffer);
    tunnel_.loop().add(app_, 0, &appWatch_);
    // Writability reports the end of the non-blocking connect, whether it succeeded or not;
    // SO_ERROR then tells which.
    tunnel_.loop().add(proxy_, EPOLLOUT, &proxyWatch_);
    proxyEvents_ = EPOLLOUT;
}

TcpRelay::~TcpRelay() {
    if (app_ >= 0) close(app_);
    if (proxy_ >= 0) close(proxy_);
}

void TcpRelay::onSocks(uint32_t events) {
    if (state_ == State::Connecting) {
        int err = 0;
        socklen_t len = sizeof err;
        getsockopt(proxy_, SOL_SOCKET, SO_ERROR, &err, &len);
        if (err || (events & (EPOLLERR | EPOLLHUP))) return finish(true);
        if (send(proxy_, request_.data(), request_.size(), MSG_NOSIGNAL) !=
            ssize_t(request_.size())) {
            return finish(true);
        }
        state_ = State::Handshake;
        return update();
    }
    if (state_ == State::Handshake) {
        uint8_t buf[512];
        const ssize_t n = recv(proxy_, buf, sizeof buf, 0);
        if (n < 0 && errno == EAGAIN) return;
        if (n <= 0) return finish(true);
        reply_.insert(reply_.end(), buf, buf + n);
        uint32_t addr = 0;
        uint16_t port = 0;
        const long used = socks::parseReply(reply_.data(), reply_.size(), addr, port);
        if (used < 0) return finish(true);  // refused: the program sees a reset
        if (used == 0) return;
        // Anything after the reply is already the far end's data.
        const size_t extra = reply_.size() - size_t(used);
        // A 12-byte answer (2 for the method, 10 for an IPv4 reply) read as 20 bytes leaves 8 to
        // pass on. They fit: an incomplete answer is under 264 bytes and one read adds at most
        // 512.
        std::copy(reply_.begin() + used, reply_.end(), down_.buf.begin());
        down_.len = extra;
        reply_.clear();
        state_ = State::Piping;
    }
    // Entered straight from the handshake too, so those leftover bytes go out without waiting for
    // another event.
    if (state_ == State::Piping) {
        if (!pump(down_, proxy_, app_, false) || !pump(up_, app_, proxy_, true))
            return finish(true);
        update();
    }
}

void TcpRelay::onApp(uint32_t) {
    if (state_ != State::Piping) return;
    if (!pump(up_, app_, proxy_, true) || !pump(down_, proxy_, app_, false)) return finish(true);
    update();
}

// Moves what can be moved without blocking. False on a hard error of either end.
bool TcpRelay::pump(Pipe& p, int from, int to, bool up) {
    // Bounded, so that one busy flow leaves the others their turn.
    for (int round = 0; round < 16; ++round) {
        // Reads only into an empty buffer, so unsent bytes are never overwritten and a slow
        // receiver holds back its sender.
        if (p.len == 0 && !p.eof) {
            const ssize_t n = recv(from, p.buf.data(), p.buf.size(), 0);
            if (n > 0) {
                p.off = 0;
                p.len = size_t(n);
            } else if (n == 0) {
                p.eof = true;
            } else if (errno == EAGAIN || errno == EINTR) {
                // nothing more now
            } else {
                return false;
            }
        }
        if (p.len > 0) {
            const ssize_t n = send(to, p.buf.data() + p.off, p.len, MSG_NOSIGNAL);
            if (n > 0) {
                // After a partial send, say 600 of 1000 bytes, off is 600 and len 400; update()
                // then waits for the receiver to become writable.
                p.off += size_t(n);
                p.len -= size_t(n);
                if (up)
                    tunnel_.countUp(size_t(n));
                else
                    tunnel_.countDown(size_t(n));
                if (p.len == 0) continue;  // room again: read more
            } else if (n < 0 && errno != EAGAIN && errno != EINTR) {
                return false;
            }
            return true;
        }
        // The end of input is passed on only once the buffer is drained, and the other direction
        // keeps running.
        if (p.eof && !p.shut) {
            shutdown(to, SHUT_WR);
            p.shut = true;
        }
        return true;
    }
    return true;
}

void TcpRelay::update() {
    if (state_ == State::Done) return;
    if (state_ == State::Piping && up_.shut && down_.shut) return finish(false);
    uint32_t app = 0, proxy = 0;
    if (state_ == State::Handshake) proxy = EPOLLIN;
    if (state_ == State::Piping) {
        if (up_.len == 0 && !up_.eof) app |= EPOLLIN;
        if (down_.len > 0) app |= EPOLLOUT;
        if (down_.len == 0 && !down_.eof) proxy |= EPOLLIN;
        if (up_.len > 0) proxy |= EPOLLOUT;
    }
    if (app != appEvents_) tunnel_.loop().modify(app_, appEvents_ = app, &appWatch_);
    if (proxy != proxyEvents_) tunnel_.loop().modify(proxy_, proxyEvents_ = proxy, &proxyWatch_);
}

void TcpRelay::finish(bool reset) {
    if (state_ == State::Done) return;
    state_ = State::Done;
    // Set before anything is closed, for events already fetched in this round.
    appWatch_.closed = proxyWatch_.closed = true;
    tunnel_.loop().remove(app_);
    if (proxy_ >= 0) tunnel_.loop().remove(proxy_);
    if (reset) {
        // The program learns at once that its connection is gone.
        const linger hard{1, 0};
        // Lingering for zero seconds makes close() send a reset instead of an orderly end.
        setsockopt(app_, SOL_SOCKET, SO_LINGER, &hard, sizeof hard);
    }
    close(app_);
    app_ = -1;
    if (proxy_ >= 0) close(proxy_);
    proxy_ = -1;
    // Comes last, when both descriptors are -1 and the destructor has nothing left to close.
    tunnel_.relayClosed(natPort_);
}
