// The macOS layer: Qt and the system's own command-line tools only.

#include <QSysInfo>

#include "platform/networksetup_proxy.h"
#include "platform/os_facts.h"
#include "platform/platform.h"
#include "platform/process_shell_runner.h"
#include "platform/system_events.h"
#include "platform/unix/program_url_opener.h"

HostOs Platform::hostOs() {
    return HostOs::MacOS;
}

namespace OsFacts {

QString userName() {
    return qEnvironmentVariable("USER");
}

QString osVersion() {
    return QSysInfo::productVersion();
}

QByteArray machineId() {
    return QSysInfo::machineUniqueId();  // the hardware UUID
}

QStringList desktopFacts() {
    return {};  // one desktop, Aqua: nothing to tell apart
}

}  // namespace OsFacts

namespace PlatformDefaults {
InstallSource* installSource() {
    // The program comes from the download page here; updates are fetched from it.
    struct Downloaded final : InstallSource {
        bool fromPackageRepository() override { return false; }
    };
    static Downloaded s;
    return &s;
}
UrlOpener* urlOpener() {
    static ProgramUrlOpener s(QStringLiteral("/usr/bin/open"));
    return &s;
}
SystemProxy* systemProxy() {
    static ProcessShellRunner runner;
    static NetworkSetupProxy s(runner);
    return &s;
}
SystemEvents* systemEvents() {
    static SystemEvents* const s = new SystemEvents;  // not watched here yet: never emits
    return s;
}
}  // namespace PlatformDefaults
