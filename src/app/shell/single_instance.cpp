#include "app/shell/single_instance.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <QDeadlineTimer>
#include <QSocketNotifier>
#include <QTimer>
#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#else
#include <QLocalServer>
#include <QLocalSocket>
#endif

#include "base/debug_log.h"

namespace {

const QByteArray kShow = "show\n";

// True when `path` lies in a directory that only this user can enter, such as the runtime
// directory: a socket there is private as it is made.
bool inPrivateDirectory(const QString& path) {
#ifdef Q_OS_UNIX
    if (!path.startsWith(QLatin1Char('/'))) return false;
    const QByteArray dir = QFile::encodeName(QFileInfo(path).absolutePath());
    struct stat st;
    return ::stat(dir.constData(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::geteuid() &&
           (st.st_mode & 077) == 0;
#else
    Q_UNUSED(path);
    return false;
#endif
}

#ifdef Q_OS_UNIX

// The caller sends one short line; anything longer is not a caller of ours.
constexpr qsizetype kLineLimit = 64;

#ifdef MSG_NOSIGNAL
constexpr int kNoSignal = MSG_NOSIGNAL;
#else
constexpr int kNoSignal = 0;  // macOS: SO_NOSIGPIPE on the socket instead
#endif

bool logFailure(const char* what, const QByteArray& path) {
    VLOG() << "single instance: cannot" << what << path << ":" << qt_error_string(errno);
    return false;
}

bool toAddress(const QByteArray& path, sockaddr_un* addr) {
    *addr = {};
    addr->sun_family = AF_UNIX;
    // A truncated path would name some other file.
    if (path.size() >= qsizetype(sizeof addr->sun_path) || path.contains('\0')) return false;
    std::memcpy(addr->sun_path, path.constData(), size_t(path.size()));
    return true;
}

void closeFd(int fd) {
    // Not retried on EINTR: the descriptor is gone either way, and may already be reused.
    ::close(fd);
}

#ifndef SOCK_CLOEXEC
void setCloseOnExecAndNonBlocking(int fd) {
    ::fcntl(fd, F_SETFD, FD_CLOEXEC);
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
}
#endif

int openSocket() {
#ifdef SOCK_CLOEXEC
    return ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
#else
    // macOS has neither the flags nor accept4.
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    if (fd >= 0) {
        setCloseOnExecAndNonBlocking(fd);
#ifdef SO_NOSIGPIPE
        const int on = 1;
        ::setsockopt(fd, SOL_SOCKET, SO_NOSIGPIPE, &on, sizeof on);
#endif
    }
    return fd;
#endif
}

int acceptOne(int listener) {
#ifdef SOCK_CLOEXEC
    return ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
#else
    const int fd = ::accept(listener, nullptr, nullptr);
    if (fd >= 0) setCloseOnExecAndNonBlocking(fd);
    return fd;
#endif
}

int pollTimeout(const QDeadlineTimer& deadline) {
    return int(std::min<qint64>(deadline.remainingTime(), INT_MAX));
}

bool waitFor(int fd, short events, const QDeadlineTimer& deadline) {
    pollfd p{fd, events, 0};
    for (;;) {
        const int n = ::poll(&p, 1, pollTimeout(deadline));
        if (n > 0) return (p.revents & events) != 0;
        if (n == 0 || errno != EINTR) return false;
    }
}

bool connectWithin(int fd, const sockaddr_un& addr, const QDeadlineTimer& deadline) {
    for (;;) {
        if (::connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) == 0) return true;
        switch (errno) {
            case EISCONN:
                return true;
            case EINTR:
                break;
            case EINPROGRESS:
            case EALREADY: {
                // The connection goes on without us; its outcome shows once it is writable.
                if (!waitFor(fd, POLLOUT, deadline)) return false;
                int error = 0;
                socklen_t size = sizeof error;
                return ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &size) == 0 && error == 0;
            }
            case EAGAIN: {
                // The backlog of a live but busy instance is full, and Linux cannot signal when it
                // has room again: try again shortly.
                const int left = pollTimeout(deadline);
                if (left == 0) return false;
                ::poll(nullptr, 0, left < 0 ? 10 : std::min(10, left));
                break;
            }
            default:
                return false;
        }
    }
}

void sendWithin(int fd, const QByteArray& data, const QDeadlineTimer& deadline) {
    qsizetype sent = 0;
    while (sent < data.size()) {
        const ssize_t n =
            ::send(fd, data.constData() + sent, size_t(data.size() - sent), kNoSignal);
        if (n >= 0) {
            sent += n;
        } else if (errno == EAGAIN || errno == EWOULDBLOCK) {
            if (!waitFor(fd, POLLOUT, deadline)) return;
        } else if (errno != EINTR) {
            return;
        }
    }
}

struct FileId {
    dev_t dev = 0;
    ino_t ino = 0;
};

// Binds `fd` at `path` and listens there, noting which file that made.
bool bindAndListen(int fd, const QByteArray& path, FileId* id) {
    sockaddr_un addr;
    if (!toAddress(path, &addr)) {
        VLOG() << "single instance: socket path too long:" << path;
        return false;
    }
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0) {
        return logFailure("bind", path);
    }
    struct stat st;
    if (::listen(fd, SOMAXCONN) != 0 || ::lstat(path.constData(), &st) != 0) {
        logFailure("listen at", path);
        ::unlink(path.constData());
        return false;
    }
    *id = {st.st_dev, st.st_ino};
    return true;
}

// Where others may enter the directory, the socket must never be reachable by them: it is
// made in a fresh owner-only directory beside `path`, closed to others and only then moved
// into place. Changing the umask instead would affect every thread.
bool bindPrivately(int fd, const QByteArray& path, FileId* id) {
    QByteArray dir = path + ".XXXXXX";
    if (!::mkdtemp(dir.data())) return logFailure("make a directory beside", path);
    const QByteArray temporary = dir + "/s";
    bool ok = bindAndListen(fd, temporary, id);
    if (ok && (::chmod(temporary.constData(), 0600) != 0 ||
               ::rename(temporary.constData(), path.constData()) != 0)) {
        ok = logFailure("move the socket to", path);
        ::unlink(temporary.constData());
    }
    ::rmdir(dir.constData());
    return ok;
}

#endif  // Q_OS_UNIX

}  // namespace

#ifdef Q_OS_UNIX
struct SingleInstance::Peer {
    int fd = -1;
    QSocketNotifier* notifier = nullptr;
    QByteArray received;
};
#endif

SingleInstance::SingleInstance(const QString& name, QObject* parent)
    : QObject(parent), m_name(name.isEmpty() ? defaultName() : name) {
#ifdef Q_OS_UNIX
    m_path =
        m_name.startsWith(QLatin1Char('/')) ? m_name : QDir::tempPath() + QLatin1Char('/') + m_name;
#endif
}

#ifdef Q_OS_UNIX
SingleInstance::~SingleInstance() {
    for (const auto& peer : m_peers) {
        delete peer->notifier;
        closeFd(peer->fd);
    }
    if (m_fd < 0) return;
    delete m_listener;
    closeFd(m_fd);
    // Another instance may have put its own socket at the path since.
    const QByteArray path = QFile::encodeName(m_path);
    struct stat st;
    if (::lstat(path.constData(), &st) == 0 && S_ISSOCK(st.st_mode) && st.st_dev == m_dev &&
        st.st_ino == m_ino) {
        ::unlink(path.constData());
    }
}
#else
SingleInstance::~SingleInstance() = default;
#endif

QString SingleInstance::defaultName() {
#ifdef Q_OS_UNIX
    // The runtime directory is owner-only, so no other user can take or spoof the socket.
    const QString runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (!runtime.isEmpty() && QDir().mkpath(runtime)) {
        return QDir(runtime).filePath(QStringLiteral("vantiro-vpn.sock"));
    }
    return QStringLiteral("vantiro-vpn-%1").arg(::getuid());
#else
    return QStringLiteral("vantiro-vpn-") + qEnvironmentVariable("USERNAME");
#endif
}

bool SingleInstance::claim(int timeoutMs) {
    if (isPrimary()) return true;
    if (tellRunning(timeoutMs)) return false;
    if (listen()) return true;
    // Lost a race with another start, or a file left behind by a crash.
    if (tellRunning(timeoutMs)) return false;
    return removeLeftover() && listen();
}

#ifdef Q_OS_UNIX

bool SingleInstance::isPrimary() const {
    return m_fd >= 0;
}

bool SingleInstance::tellRunning(int timeoutMs) {
    sockaddr_un addr;
    if (!toAddress(QFile::encodeName(m_path), &addr)) return false;
    const int fd = openSocket();
    if (fd < 0) return false;
    const bool connected = connectWithin(fd, addr, QDeadlineTimer(timeoutMs));
    if (connected) sendWithin(fd, kShow, QDeadlineTimer(timeoutMs));
    closeFd(fd);
    // A connection that was accepted means a live instance holds the name.
    return connected;
}

bool SingleInstance::listen() {
    const QByteArray path = QFile::encodeName(m_path);
    const int fd = openSocket();
    if (fd < 0) return logFailure("open a socket for", path);
    FileId id;
    const bool bound =
        inPrivateDirectory(m_path) ? bindAndListen(fd, path, &id) : bindPrivately(fd, path, &id);
    if (!bound) {
        closeFd(fd);
        return false;
    }
    m_fd = fd;
    m_dev = quint64(id.dev);
    m_ino = quint64(id.ino);
    m_listener = new QSocketNotifier(fd, QSocketNotifier::Read, this);
    connect(m_listener, &QSocketNotifier::activated, this, &SingleInstance::acceptPending);
    return true;
}

bool SingleInstance::removeLeftover() {
    sockaddr_un addr;
    // Nothing could have been bound at a path too long to bind; whatever is there is not ours.
    if (!toAddress(QFile::encodeName(m_path), &addr)) return false;
    ::unlink(addr.sun_path);
    return true;
}

void SingleInstance::acceptPending() {
    for (;;) {
        const int fd = acceptOne(m_fd);
        if (fd < 0) {
            if (errno == EINTR || errno == ECONNABORTED) continue;
            if (errno != EAGAIN && errno != EWOULDBLOCK) {
                // Out of descriptors, say: the connection stays pending, so pause rather than
                // spin on it.
                VLOG() << "single instance: cannot accept:" << qt_error_string(errno);
                m_listener->setEnabled(false);
                QTimer::singleShot(1000, m_listener, [n = m_listener] { n->setEnabled(true); });
            }
            return;
        }
        auto peer = std::make_unique<Peer>();
        peer->fd = fd;
        peer->notifier = new QSocketNotifier(fd, QSocketNotifier::Read, this);
        connect(peer->notifier, &QSocketNotifier::activated, this,
                [this, p = peer.get()] { serve(p); });
        m_peers.push_back(std::move(peer));
    }
}

void SingleInstance::serve(Peer* peer) {
    char buffer[kLineLimit];
    for (;;) {
        const ssize_t n = ::read(peer->fd, buffer, size_t(kLineLimit - peer->received.size()));
        if (n > 0) {
            peer->received.append(buffer, n);
            if (!peer->received.contains('\n') && peer->received.size() < kLineLimit) continue;
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            return;
        }
        // A line, the hang-up (which may come with the line), an error or too much: done. A
        // caller that never writes is closed only when it hangs up; it is the same user.
        const qsizetype end = peer->received.indexOf('\n');
        const bool show = end >= 0 && peer->received.left(end + 1) == kShow;
        drop(peer);
        // Last, as a receiver may delete this object.
        if (show) emit activationRequested();
        return;
    }
}

void SingleInstance::drop(Peer* peer) {
    // Called from the notifier's own signal, so it is deleted later and told nothing more.
    peer->notifier->disconnect(this);
    peer->notifier->setEnabled(false);
    peer->notifier->deleteLater();
    closeFd(peer->fd);
    m_peers.erase(std::find_if(m_peers.begin(), m_peers.end(),
                               [peer](const auto& p) { return p.get() == peer; }));
}

#else  // !Q_OS_UNIX

bool SingleInstance::isPrimary() const {
    return m_server && m_server->isListening();
}

bool SingleInstance::tellRunning(int timeoutMs) {
    QLocalSocket socket;
    socket.connectToServer(m_name);
    if (!socket.waitForConnected(timeoutMs)) return false;
    socket.write(kShow);
    socket.waitForBytesWritten(timeoutMs);
    socket.disconnectFromServer();
    // A connection that was accepted means a live instance holds the name.
    return true;
}

bool SingleInstance::listen() {
    if (!m_server) {
        m_server = new QLocalServer(this);
        // Elsewhere Qt makes the socket owner-only by creating it in a private temporary
        // directory and moving it into place, which costs the start a few file-system calls.
        if (!inPrivateDirectory(m_name)) m_server->setSocketOptions(QLocalServer::UserAccessOption);
        connect(m_server, &QLocalServer::newConnection, this, &SingleInstance::onConnection);
    }
    if (m_server->listen(m_name)) return true;
    VLOG() << "single instance: cannot listen:" << m_server->errorString();
    return false;
}

bool SingleInstance::removeLeftover() {
    QLocalServer::removeServer(m_name);
    return true;
}

void SingleInstance::onConnection() {
    while (QLocalSocket* socket = m_server->nextPendingConnection()) {
        // The caller writes one line and hangs up at once, so the line may only be seen
        // together with the hang-up.
        auto read = [this, socket] {
            if (!socket->canReadLine()) return;
            if (socket->readLine() == kShow) emit activationRequested();
            socket->disconnectFromServer();
        };
        connect(socket, &QLocalSocket::readyRead, this, read);
        connect(socket, &QLocalSocket::disconnected, this, [socket, read] {
            read();
            socket->deleteLater();
        });
        if (socket->bytesAvailable() > 0) read();
    }
}

#endif  // Q_OS_UNIX
