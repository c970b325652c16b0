#include "platform/os_processes.h"

// A process's start time is not read here, so a core left by a run that died is not recognised
// (and never ended by its id alone).
QString OsProcesses::identityOf(qint64) {
    return QString();
}

bool OsProcesses::end(qint64, bool) {
    return false;
}

void OsProcesses::endWithThisProgram(QProcess&) {}
