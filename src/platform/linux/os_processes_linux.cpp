#include <signal.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <QFile>
#include <QProcess>

#include "platform/os_processes.h"

namespace {

QByteArray readSmall(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.read(4096) : QByteArray();
}

}  // namespace

QString OsProcesses::identityOf(qint64 pid) {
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

void OsProcesses::endWithThisProgram(QProcess& process) {
    // The kernel sends the child SIGTERM when we go. Runs in the child between fork and exec; a
    // parent that died in between is caught by comparing the parent id.
    const pid_t parent = ::getpid();
    process.setChildProcessModifier([parent] {
        ::prctl(PR_SET_PDEATHSIG, SIGTERM);
        if (::getppid() != parent) ::_exit(1);
    });
}
