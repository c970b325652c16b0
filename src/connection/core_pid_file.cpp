#include "connection/core_pid_file.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QThread>

#ifdef Q_OS_UNIX
#include <signal.h>
#endif

#include "config/preferences.h"
#include "base/debug_log.h"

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
    if (pid <= 0) return QString();
    // /proc/<pid>/stat: "pid (comm) state ppid ...": field 22 is the start time in clock ticks
    // since boot. comm may hold spaces and parentheses, so count from the last ')'.
    const QByteArray stat = readSmall(QStringLiteral("/proc/%1/stat").arg(pid));
    const qsizetype close = stat.lastIndexOf(')');
    if (close < 0) return QString();
    const QList<QByteArray> fields = stat.mid(close + 2).split(' ');
    if (fields.size() < 20 || fields.at(0) == "Z") return QString();  // a zombie has ended
    const QByteArray boot = readSmall(QStringLiteral("/proc/sys/kernel/random/boot_id")).trimmed();
    return QString::fromLatin1(fields.at(19) + ' ' + boot);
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
#ifdef Q_OS_UNIX
    VLOG() << "core: ending the core a previous run left, pid" << pid;
    ::kill(pid_t(pid), SIGTERM);
    QElapsedTimer waited;
    waited.start();
    while (alive(pid) && waited.elapsed() < graceMs) QThread::msleep(20);
    if (alive(pid)) {
        ::kill(pid_t(pid), SIGKILL);
        while (alive(pid) && waited.elapsed() < graceMs + 1000) QThread::msleep(20);
    }
    return true;
#else
    return false;
#endif
}

}  // namespace CorePidFile
