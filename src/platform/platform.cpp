/*
 * Gives out the operating-system facilities from one process-wide table of replaceable pointers,
 * and opens web addresses. A getter returns the object its setter stored, or a default when the
 * slot is null: the clock and the shell runner have theirs here, the others come from
 * PlatformDefaults. Slots are read anew at every getter call, so a replacement shows at the next
 * call, while a reference fetched earlier still names the old object. openWebUrl() checks the
 * address, tries the current UrlOpener and, when that fails, turns to the stored handler.
 */
#include "platform/platform.h"

#include <QDateTime>

#include "base/debug_log.h"
#include "platform/process_shell_runner.h"
#include "platform/system_events.h"

namespace {

class SystemClock final : public Clock {
  public:
    // Wall-clock time: it jumps when the system time is set, so the difference of two readings
    // need not be the time elapsed.
    qint64 nowMs() const override { return QDateTime::currentMSecsSinceEpoch(); }
};

// Null stands for the default. Nothing here deletes a stored object, so it must live until its
// slot is set to something else.
struct Slots {
    SystemInfo* systemInfo = nullptr;
    DeviceIdSource* deviceIdSource = nullptr;
    UrlOpener* urlOpener = nullptr;
    Clock* clock = nullptr;
    SystemProxy* systemProxy = nullptr;
    ShellRunner* shellRunner = nullptr;
    Clipboard* clipboard = nullptr;
    InstallSource* installSource = nullptr;
    SystemEvents* systemEvents = nullptr;
    Autostart* autostart = nullptr;
    DesktopNotifier* desktopNotifier = nullptr;
    TrayHost* trayHost = nullptr;
};

// A static inside the function is built on the first call, so it is ready even for code that runs
// during static initialisation. The handler is empty until one is set.
Platform::BrowserMissingHandler& browserMissingHandler() {
    static Platform::BrowserMissingHandler h;
    return h;
}

Slots& registry() {
    static Slots s;
    return s;
}

}  // namespace

SystemInfo& Platform::systemInfo() {
    return registry().systemInfo ? *registry().systemInfo : *PlatformDefaults::systemInfo();
}
DeviceIdSource& Platform::deviceIdSource() {
    return registry().deviceIdSource ? *registry().deviceIdSource
                                     : *PlatformDefaults::deviceIdSource();
}
UrlOpener& Platform::urlOpener() {
    return registry().urlOpener ? *registry().urlOpener : *PlatformDefaults::urlOpener();
}
Clock& Platform::clock() {
    static SystemClock system;
    return registry().clock ? *registry().clock : system;
}
SystemProxy& Platform::systemProxy() {
    return registry().systemProxy ? *registry().systemProxy : *PlatformDefaults::systemProxy();
}

ShellRunner& Platform::shellRunner() {
    static ProcessShellRunner standard;
    return registry().shellRunner ? *registry().shellRunner : standard;
}

Clipboard& Platform::clipboard() {
    return registry().clipboard ? *registry().clipboard : *PlatformDefaults::clipboard();
}

SystemEvents& Platform::systemEvents() {
    // Only the chosen branch is evaluated: with a replacement in the slot, PlatformDefaults is not
    // asked and its object is not made by this call.
    return registry().systemEvents ? *registry().systemEvents : *PlatformDefaults::systemEvents();
}

Autostart& Platform::autostart() {
    return registry().autostart ? *registry().autostart : *PlatformDefaults::autostart();
}

DesktopNotifier& Platform::desktopNotifier() {
    return registry().desktopNotifier ? *registry().desktopNotifier
                                      : *PlatformDefaults::desktopNotifier();
}

TrayHost& Platform::trayHost() {
    return registry().trayHost ? *registry().trayHost : *PlatformDefaults::trayHost();
}

void Platform::setSystemInfo(SystemInfo* s) {
    registry().systemInfo = s;
}
void Platform::setDeviceIdSource(DeviceIdSource* s) {
    registry().deviceIdSource = s;
}
void Platform::setUrlOpener(UrlOpener* s) {
    registry().urlOpener = s;
}
void Platform::setClock(Clock* s) {
    registry().clock = s;
}
void Platform::setSystemProxy(SystemProxy* s) {
    registry().systemProxy = s;
}
void Platform::setShellRunner(ShellRunner* s) {
    registry().shellRunner = s;
}
void Platform::setClipboard(Clipboard* c) {
    registry().clipboard = c;
}
InstallSource& Platform::installSource() {
    return registry().installSource ? *registry().installSource
                                    : *PlatformDefaults::installSource();
}
void Platform::setInstallSource(InstallSource* s) {
    registry().installSource = s;
}
void Platform::setSystemEvents(SystemEvents* s) {
    registry().systemEvents = s;
}
void Platform::setAutostart(Autostart* a) {
    registry().autostart = a;
}
void Platform::setDesktopNotifier(DesktopNotifier* n) {
    registry().desktopNotifier = n;
}

void Platform::setTrayHost(TrayHost* t) {
    registry().trayHost = t;
}

bool Platform::isWebUrl(const QUrl& url) {
    const QString scheme = url.scheme().toLower();
    return url.isValid() && !url.host().isEmpty() &&
           (scheme == QLatin1String("http") || scheme == QLatin1String("https"));
}

void Platform::setBrowserMissingHandler(BrowserMissingHandler handler) {
    browserMissingHandler() = std::move(handler);
}

WebOpen Platform::openWebUrl(const QUrl& url) {
    if (!isWebUrl(url)) {
        // Only the scheme is logged, which keeps the rest of the refused address out of the log.
        VLOG() << "refused to open a non-web address, scheme" << url.scheme().toLower();
        return WebOpen::Refused;
    }
    if (urlOpener().open(url)) return WebOpen::Opened;
    VLOG() << "no browser could be opened";
    // Calling an empty std::function throws, hence the test. The handler runs before this returns,
    // so a caller that gets NoBrowser need not pass the address on again.
    if (browserMissingHandler()) browserMissingHandler()(url);
    return WebOpen::NoBrowser;
}
