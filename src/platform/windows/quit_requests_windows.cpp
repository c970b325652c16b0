#include "platform/quit_requests.h"

// No POSIX signals here.
bool QuitRequests::listen(QObject*, std::function<void(int)>) {
    return false;
}
