#pragma once

#include <thread>

// The desktop's font configuration is read once per process, tens of configuration files and
// the font caches, and the first font the window uses waits for it. Where that set-up is a
// library call independent of Qt (fontconfig on Linux), it starts on a short-lived thread
// while the application object connects to the display, and `wait()` joins it before the
// first font is used. The thread touches nothing of the program's own; elsewhere it is a no-op.
class FontWarmUp {
  public:
    FontWarmUp();
    ~FontWarmUp() { wait(); }
    FontWarmUp(const FontWarmUp&) = delete;
    FontWarmUp& operator=(const FontWarmUp&) = delete;

    void wait() {
        if (m_thread.joinable()) m_thread.join();
    }

  private:
    std::thread m_thread;
};
