#include "app/shell/single_instance.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QStandardPaths>

#include "base/debug_log.h"

namespace {

const QByteArray kShow = "show\n";
// The caller sends one short line; anything longer is not a caller of ours.
constexpr qint64 kLineLimit = 64;
// How long the primary waits, as it ends, to see whether its name still leads to it.
constexpr int kProbeMs = 100;

// True when `path` lies in a directory that only this user can enter, such as the runtime
// directory: a socket there is private as it is made. (Nobody else has any permission there and
// this user may write there, so it is this user's.)
bool inPrivateDirectory(const QString& path) {
    if (!QDir::isAbsolutePath(path)) return false;
    const QFileInfo dir(QFileInfo(path).absolutePath());
    const QFileDevice::Permissions others = QFileDevice::ReadGroup | QFileDevice::WriteGroup |
                                            QFileDevice::ExeGroup | QFileDevice::ReadOther |
                                            QFileDevice::WriteOther | QFileDevice::ExeOther;
    return dir.isDir() && dir.isWritable() && !(dir.permissions() & others);
}

}  // namespace

SingleInstance::SingleInstance(const QString& name, QObject* parent)
    : QObject(parent), m_name(name.isEmpty() ? defaultName() : name) {}

SingleInstance::~SingleInstance() {
    if (!isPrimary() || leadsHere()) return;  // the server removes its own socket as it goes
    // The socket was removed while this instance ran, and the name may now hold another
    // instance's. The server removes whatever is at its name as it closes, so that is kept aside
    // meanwhile.
    const QString path = m_server->fullServerName();
    const QString aside = path + QStringLiteral(".keep");
    if (!QFile::rename(path, aside)) return;
    delete m_server;
    if (!QFile::rename(aside, path)) QFile::remove(aside);
}

QString SingleInstance::defaultName() {
    // The runtime directory is owner-only, so no other user can take or spoof the socket.
    const QString runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (!runtime.isEmpty() && QDir().mkpath(runtime)) {
        return QDir(runtime).filePath(QStringLiteral("vantiro-vpn.sock"));
    }
    // The owner of the home folder is the user.
    return QStringLiteral("vantiro-vpn-%1").arg(QFileInfo(QDir::homePath()).ownerId());
}

bool SingleInstance::isPrimary() const {
    return m_server && m_server->isListening();
}

bool SingleInstance::claim(int timeoutMs, bool askToShow) {
    if (isPrimary()) return true;
    if (tellRunning(timeoutMs, askToShow)) return false;
    if (listen()) return true;
    // Lost a race with another start, or a socket left behind by a crash.
    if (tellRunning(timeoutMs, askToShow)) return false;
    QLocalServer::removeServer(m_name);
    return listen();
}

bool SingleInstance::tellRunning(int timeoutMs, bool askToShow) {
    QLocalSocket socket;
    socket.connectToServer(m_name);
    if (!socket.waitForConnected(timeoutMs)) return false;
    if (askToShow) {
        socket.write(kShow);
        socket.waitForBytesWritten(timeoutMs);
    }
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

bool SingleInstance::leadsHere() {
    // The probe stays pending here rather than being served as a caller.
    m_server->disconnect(this);
    QLocalSocket probe;
    probe.connectToServer(m_server->fullServerName());
    return probe.waitForConnected(kProbeMs) && m_server->waitForNewConnection(kProbeMs);
}

void SingleInstance::onConnection() {
    while (QLocalSocket* socket = m_server->nextPendingConnection()) {
        // The caller writes one line and hangs up at once, so the line may only be seen
        // together with the hang-up. A caller that never writes is closed only when it hangs up;
        // it is the same user.
        const auto decide = [this, socket](bool hungUp) {
            const QByteArray head = socket->peek(kLineLimit);
            const qsizetype end = head.indexOf('\n');
            if (end < 0 && head.size() < kLineLimit && !hungUp) return;
            socket->disconnect(this);
            socket->disconnectFromServer();
            socket->deleteLater();
            // Last, as a receiver may delete this object.
            if (head.left(end + 1) == kShow) emit activationRequested();
        };
        connect(socket, &QLocalSocket::readyRead, this, [decide] { decide(false); });
        connect(socket, &QLocalSocket::disconnected, this, [decide] { decide(true); });
        if (socket->bytesAvailable() > 0) decide(false);
    }
}
