#pragma once

#include <functional>

class QObject;

// The system's requests that the program end (SIGTERM, SIGINT, SIGHUP and SIGQUIT on Linux and
// macOS), handed to the UI thread: one implementation per OS.
namespace QuitRequests {

// From now on every request reaches `onRequest`, with its signal number, through the event
// loop, never inside the signal handler. What is set up belongs to `owner`: when it goes, the
// requests take their default action again. False where the system has no such requests or
// they could not all be caught.
bool listen(QObject* owner, std::function<void(int signal)> onRequest);

}  // namespace QuitRequests
