#pragma once

#include <QByteArray>
#include <QList>
#include <QLocale>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <functional>
#include <optional>

class QObject;
class SystemEvents;  // platform/system_events.h
class TrayHost;      // platform/tray_host.h

// Operating-system facilities behind small interfaces: one implementation per OS in
// platform/<os>/, fakes in tests. Business logic reaches them only through Platform.

class SystemInfo {
  public:
    virtual ~SystemInfo() = default;
    virtual QString userName() const = 0;
    virtual QString productName() const = 0;  // e.g. "Debian GNU/Linux 12 (bookworm)"
    virtual QString osVersion() const = 0;    // as the runtime reports it
    virtual QString kernelArch() const = 0;
    // The operating system's locale as a BCP 47 tag as the system gives it ("en-US",
    // "zh-Hant-TW"); not the interface language.
    virtual QString localeTag() const = 0;
    // "linux", "win", "darwin", or the system's own lower-case name.
    virtual QString osId() const = 0;
    // The desktop the program runs in, as "NAME=value" facts (on Linux XDG_CURRENT_DESKTOP,
    // XDG_SESSION_TYPE, DESKTOP_SESSION, those that are set); empty where the system has none.
    virtual QStringList desktopFacts() const { return {}; }
};

class DeviceIdSource {
  public:
    virtual ~DeviceIdSource() = default;
    // This machine's stable identifier, or nothing when the system has none.
    virtual std::optional<QString> deviceId() = 0;
};

class UrlOpener {
  public:
    virtual ~UrlOpener() = default;
    // Opens the address in the user's browser; says whether the browser was started.
    virtual bool open(const QUrl& url) = 0;
};

class Clipboard {
  public:
    virtual ~Clipboard() = default;
    // Puts `text` on the system clipboard as plain text.
    virtual void setText(const QString& text) = 0;
};

class InstallSource {
  public:
    virtual ~InstallSource() = default;
    // True when the running program came from a package repository that the system's package
    // manager keeps up to date; false for a download (or where that cannot be told).
    virtual bool fromPackageRepository() = 0;
};

// Starting the program at the user's login, through one entry of the user's own that starts it
// with --minimized: an XDG autostart entry on Linux, a Run value on Windows, a LaunchAgent on
// macOS.
class Autostart {
  public:
    virtual ~Autostart() = default;
    // Whether the entry is there: what the next login will do, whoever made or removed it.
    virtual bool isEnabled() const = 0;
    // Writes or removes the entry (only the one this program writes); false when that failed.
    virtual bool setEnabled(bool on) = 0;
};

// Short notices on the desktop (freedesktop notifications on Linux).
class DesktopNotifier {
  public:
    virtual ~DesktopNotifier() = default;
    // Shows `summary` and `body`; a later notice with the same `tag` takes the place of this
    // one. Never waits and reports nothing: without a notification service nothing shows.
    virtual void notify(const QString& tag, const QString& summary, const QString& body) = 0;
};

class Clock {
  public:
    virtual ~Clock() = default;
    virtual qint64 nowMs() const = 0;  // milliseconds since the Unix epoch
};

class SystemProxy {
  public:
    virtual ~SystemProxy() = default;
    virtual bool isEnabled() = 0;
    virtual bool setEnabled(bool on) = 0;
    // `address` is "http://" + host + ":" + port.
    virtual bool setServer(const QString& address) = 0;

    // Backup and restore of the user's own settings (ProxyBackup keeps the copy in a file).
    // An opaque copy of every setting that setEnabled() and setServer() may change; empty
    // where the platform cannot take one (a stop then only switches the proxy off).
    virtual QByteArray snapshot() { return {}; }
    // Puts a snapshot back exactly as it was taken, unset keys unset again; false on failure.
    virtual bool restore(const QByteArray& snapshot) {
        Q_UNUSED(snapshot);
        return false;
    }
    // The proxy the setting names now, as "http://host:port" (in the form setServer() takes);
    // empty when it names none or cannot be read.
    virtual QString currentServer() { return {}; }

    // Where a change is written in the background, the calls above answer for what was asked
    // (true once it is under way, and reads see it at once); these say how it ended.
    // `done(landed)` runs once every change asked for so far has finished, with false when one
    // of them failed; at once where changes land before the call returns.
    virtual void whenSettled(std::function<void(bool landed)> done) { done(true); }
    // Waits, at most `msBound` ms, until every change asked for has landed: for program exit,
    // so the last change is made before the process goes. False when one failed or time ran
    // out (what was still running is ended then).
    virtual bool flush(int msBound) {
        Q_UNUSED(msBound);
        return true;
    }
};

// What one command of a ShellRunner gave: its exit status (-1 when it could not be split or
// started, or crashed) and its standard output as lines.
struct ShellResult {
    int exitCode = -1;
    QStringList lines;
    bool operator==(const ShellResult&) const = default;
};

// Runs command lines split as a POSIX shell would (ShellWords::split), each as a program with
// its arguments and no shell in between, one after the other.
class ShellRunner {
  public:
    using Done = std::function<void(const QList<ShellResult>& results)>;
    virtual ~ShellRunner() = default;
    // One result per line, in order, delivered later; `done` is dropped when `context` is gone.
    virtual void run(const QStringList& lines, QObject* context, Done done) = 0;
    // The same, waiting for each command: only for short commands of facilities that answer
    // at once.
    virtual QList<ShellResult> runNow(const QStringList& lines) = 0;
};

// How an attempt to open a web address ended.
enum class WebOpen {
    Opened,
    Refused,    // not an http or https address: never handed to the system
    NoBrowser,  // a web address, but nothing on this system could open it
};

// The system this build is for, fixed when it is built (SystemInfo::osId() is what tests replace).
enum class HostOs { Linux, Windows, MacOS };

class Platform {
  public:
    static HostOs hostOs();  // in the running OS's layer
    static SystemInfo& systemInfo();
    static DeviceIdSource& deviceIdSource();
    static UrlOpener& urlOpener();
    static Clock& clock();
    static SystemProxy& systemProxy();
    static ShellRunner& shellRunner();
    static Clipboard& clipboard();
    static InstallSource& installSource();
    static Autostart& autostart();
    static DesktopNotifier& desktopNotifier();
    // Made on first use: the Linux one opens the system bus.
    static SystemEvents& systemEvents();
    // Made on first use, once the GUI is up: the Linux one watches the session bus and X11.
    static TrayHost& trayHost();

    // Replace a facility (tests); ownership stays with the caller, nullptr restores the default.
    static void setSystemInfo(SystemInfo* s);
    static void setDeviceIdSource(DeviceIdSource* s);
    static void setUrlOpener(UrlOpener* s);
    static void setClock(Clock* s);
    static void setSystemProxy(SystemProxy* s);
    static void setShellRunner(ShellRunner* s);
    static void setClipboard(Clipboard* c);
    static void setInstallSource(InstallSource* s);
    static void setAutostart(Autostart* a);
    static void setDesktopNotifier(DesktopNotifier* n);
    static void setSystemEvents(SystemEvents* s);
    static void setTrayHost(TrayHost* t);

    // Opens only http and https addresses; anything else is refused and logged. When no
    // browser can be opened, the handler below is told, so the user can copy the address.
    static WebOpen openWebUrl(const QUrl& url);
    // Whether openWebUrl would hand `url` to the system at all.
    static bool isWebUrl(const QUrl& url);
    // Shows a web address that could not be opened; the view layer installs it.
    using BrowserMissingHandler = std::function<void(const QUrl& url)>;
    static void setBrowserMissingHandler(BrowserMissingHandler handler);
};

// Created once per run by the platform layer of the running OS.
namespace PlatformDefaults {
SystemInfo* systemInfo();
DeviceIdSource* deviceIdSource();
UrlOpener* urlOpener();
SystemProxy* systemProxy();
InstallSource* installSource();
Clipboard* clipboard();  // the same on every OS: Qt's GUI clipboard (system_clipboard.cpp)
SystemEvents* systemEvents();
Autostart* autostart();
DesktopNotifier* desktopNotifier();
TrayHost* trayHost();  // linux/linux_tray_host.cpp, elsewhere tray_host_fixed.cpp
}  // namespace PlatformDefaults
