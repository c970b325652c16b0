#pragma once

#include <QByteArray>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

// The desktop's font configuration is read once per process (tens of configuration files and
// the font caches), and the first font the window uses waits for it. Where that set-up is a
// library call independent of Qt (fontconfig on Linux), a thread of the lowest priority starts
// it while the application object connects to the display: it runs on a processor other than
// the UI thread's, one that would otherwise be idle, and yields to the display server.
//
// The same thread then hands the bundled faces' descriptions to the configuration and, once the
// application object exists, has Qt list the fonts, which the theme would otherwise wait for on
// the UI thread. Qt lists them under its own lock, so the UI thread finds the list made or waits
// for the rest of it.
//
// Nothing else waits for the thread. When the UI thread needs fonts first, it reads the
// configuration itself and the thread's copy is thrown away (fontconfig installs the current
// configuration with one atomic exchange), and the faces go to whichever of the two asks for
// them first (facesTaken). Elsewhere this does nothing.
class FontWarmUp {
  public:
    explicit FontWarmUp(QByteArray faceDescriptions = {});
    ~FontWarmUp() { finish(); }
    FontWarmUp(const FontWarmUp&) = delete;
    FontWarmUp& operator=(const FontWarmUp&) = delete;

    // Joins the thread when it goes, so it must go before the application object does.
    class Listing {
      public:
        explicit Listing(FontWarmUp* owner) : m_owner(owner) {}
        ~Listing() { m_owner->finish(); }
        Listing(const Listing&) = delete;
        Listing& operator=(const Listing&) = delete;

      private:
        FontWarmUp* m_owner;
    };
    // Call once the application object exists: `listFonts` then runs on the thread, after the
    // faces, if the thread registered them.
    [[nodiscard]] Listing applicationReady(std::function<void()> listFonts);

    // For whoever registers the bundled faces: true when the thread has handed them to the font
    // configuration (waiting while it does), false when it has not and now will not, so that the
    // caller registers them itself. False in a process without a warm-up.
    static bool facesTaken();

  private:
    // The thread's side of facesTaken: whether it may register them, then whether it did.
    static bool beginRegistering();
    static void endRegistering(bool registered);
    // Runs on the thread once the configuration is read.
    void afterConfiguration();
    void finish();

    QByteArray m_faces;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_ready = false;
    std::function<void()> m_listFonts;
    std::thread m_thread;
};
