#include "connection/core_pid_file.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QThread>

#include "base/debug_log.h"
#include "config/preferences.h"
#include "platform/os_processes.h"

namespace {

QByteArray readSmall(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.read(4096) : QByteArray();
}

bool alive(qint64 pid) {
    return !CorePidFile::identityOf(pid).isEmpty();
}

}  // namespace

namespace CorePidFile {

QString defaultPath() {
    return QFileInfo(Preferences::instance().path()).absolutePath() + QStringLiteral("/core.pid");
}

QString identityOf(qint64 pid) {
    return OsProcesses::identityOf(pid);
}

void record(qint64 pid, const QString& path) {
    const QString identity = identityOf(pid);
    if (identity.isEmpty()) return;
    QSaveFile out(path);
    if (!out.open(QIODevice::WriteOnly) ||
        out.write(QByteArray::number(pid) + ' ' + identity.toLatin1() + '\n') < 0 ||
        !out.commit()) {
        VLOG() << "core: pid file not written:" << out.errorString();
    }
}

void clear(qint64 pid, const QString& path) {
    const QList<QByteArray> parts = readSmall(path).trimmed().split(' ');
    // A core that ends late must not erase its successor's record: with 812 in the file,
    // clear(640) leaves it alone.
    if (parts.value(0).toLongLong() == pid) QFile::remove(path);
}

bool endLeftover(const QString& path, int graceMs) {
    const QByteArray line = readSmall(path).trimmed();
    if (line.isEmpty()) return false;
    QFile::remove(path);
    const qsizetype space = line.indexOf(' ');
    bool ok = false;
    const qint64 pid = line.left(space).toLongLong(&ok);
    if (!ok || space < 0 || identityOf(pid) != QString::fromLatin1(line.mid(space + 1))) {
        return false;  // gone, or the id now belongs to another process
    }
    VLOG() << "core: ending the core a previous run left, pid" << pid;
    OsProcesses::end(pid, false);
    QElapsedTimer waited;
    waited.start();
    while (alive(pid) && waited.elapsed() < graceMs) QThread::msleep(20);
    if (alive(pid)) {
        OsProcesses::end(pid, true);
        while (alive(pid) && waited.elapsed() < graceMs + 1000) QThread::msleep(20);
    }
    return true;
}

}  // namespace CorePidFile
