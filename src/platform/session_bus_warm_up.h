#pragma once

#include <QString>
#include <thread>

// On Linux desktops Qt's accessibility bridge connects to the session bus the first time a
// widget changes its text, which happens while the window is being built, and the UI thread
// waits for the bus's handshake there. Where that is known to happen (the xcb and wayland
// platforms), a thread opens Qt's shared session-bus connection as soon as the application
// object exists, while the UI thread reads its settings and builds the window; the bridge then
// finds it open.
//
// The connection is the one Qt would open anyway, so nothing else changes: no bus, no
// connection, exactly as before. Elsewhere (other platforms, Windows, macOS) this does nothing.
// Construct it after the application object and destroy it before: the destructor joins.
class SessionBusWarmUp {
  public:
    explicit SessionBusWarmUp(const QString& platformName);
    ~SessionBusWarmUp() {
        if (m_thread.joinable()) m_thread.join();
    }
    SessionBusWarmUp(const SessionBusWarmUp&) = delete;
    SessionBusWarmUp& operator=(const SessionBusWarmUp&) = delete;

    // Whether this platform's bridge opens the bus at start, so that opening it early pays.
    static bool wanted(const QString& platformName);

  private:
    std::thread m_thread;
};
