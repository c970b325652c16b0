#include "pages/base/single_instance.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QStandardPaths>

#ifdef Q_OS_UNIX
#include <sys/stat.h>
#include <unistd.h>
#endif

#include "util/debug_log.h"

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

}  // namespace

SingleInstance::SingleInstance(const QString& name, QObject* parent)
    : QObject(parent), m_name(name.isEmpty() ? defaultName() : name) {}

SingleInstance::~SingleInstance() = default;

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

bool SingleInstance::isPrimary() const {
    return m_server && m_server->isListening();
}

bool SingleInstance::claim(int timeoutMs) {
    if (isPrimary()) return true;
    if (tellRunning(timeoutMs)) return false;
    if (listen()) return true;
    // Lost a race with another start, or a socket left behind by a crash.
    if (tellRunning(timeoutMs)) return false;
    QLocalServer::removeServer(m_name);
    return listen();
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
