#pragma once

#include <thread>

// The desktop's font configuration is read once per process (tens of configuration files and
// the font caches), and the first font the window uses waits for it. Where that set-up is a
// library call independent of Qt (fontconfig on Linux), a thread of the lowest priority starts
// it while the application object connects to the display: it runs on a processor other than
// the UI thread's, one that would otherwise be idle, and yields to the display server.
//
// Nothing waits for it. When the UI thread needs fonts first, it reads the configuration itself
// and the thread's copy is thrown away (fontconfig installs the current configuration with one
// atomic exchange), so start-up is never slower than without it. The destructor joins the thread.
// Elsewhere this does nothing.
class FontWarmUp {
  public:
    FontWarmUp();
    ~FontWarmUp() {
        if (m_thread.joinable()) m_thread.join();
    }
    FontWarmUp(const FontWarmUp&) = delete;
    FontWarmUp& operator=(const FontWarmUp&) = delete;

  private:
    std::thread m_thread;
};
