#pragma once

#include <QString>

// The record of the running core, so that a core left by a run that died (SIGKILL, a crash, a
// lost display) is ended at the next start before a new core needs its ports. A core is known
// by its process id together with its start time and the boot it runs in, so a reused process
// id never gets another program killed.
namespace CorePidFile {

// Beside the preferences file, in the program's owner-only configuration folder.
QString defaultPath();

// Notes the core that has just started.
void record(qint64 pid, const QString& path = defaultPath());
// Forgets it once it has ended (only when the file still names it).
void clear(qint64 pid, const QString& path = defaultPath());

// Ends the recorded core when it is still the same process: terminate, then kill after
// `graceMs`. Drops the record either way. Says whether a process was ended.
bool endLeftover(const QString& path = defaultPath(), int graceMs = 2000);

// Process start time and boot, as written in the file; empty when the process is unknown.
QString identityOf(qint64 pid);

}  // namespace CorePidFile
