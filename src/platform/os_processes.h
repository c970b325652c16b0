#pragma once

#include <QString>

class QProcess;

// Processes as the running system knows them: one implementation per OS (unix/ for what Linux
// and macOS share).
namespace OsProcesses {

// The start time of a running process and the boot it runs in, a text that a later process
// reusing the id does not share; empty when it has ended or the system does not tell.
QString identityOf(qint64 pid);

// Asks the process to end (SIGTERM), or with `force` ends it at once (SIGKILL); false where
// that could not be asked.
bool end(qint64 pid, bool force);

// Has `process`, not yet started, end when this program ends, even when it is killed outright,
// where the system can do that.
void endWithThisProgram(QProcess& process);

}  // namespace OsProcesses
