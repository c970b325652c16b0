#include "platform/os_processes.h"

// No /proc here: a process's start time is not read, so a core left by a run that died is not
// recognised (and never ended by its id alone).
QString OsProcesses::identityOf(qint64) {
    return QString();
}

// No parent-death signal on macOS.
void OsProcesses::endWithThisProgram(QProcess&) {}
