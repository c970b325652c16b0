#include <signal.h>

#include "platform/os_processes.h"

bool OsProcesses::end(qint64 pid, bool force) {
    return ::kill(pid_t(pid), force ? SIGKILL : SIGTERM) == 0;
}
