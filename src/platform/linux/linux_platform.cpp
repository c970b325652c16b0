#include <pwd.h>
#include <unistd.h>

#include <QFile>
#include <QSysInfo>

#include "platform/linux/debian_install_source.h"
#include "platform/linux/freedesktop_notifier.h"
#include "platform/linux/linux_system_events.h"
#include "platform/linux/linux_system_proxy.h"
#include "platform/linux/xdg_autostart.h"
#include "platform/os_facts.h"
#include "platform/platform.h"
#include "platform/unix/program_url_opener.h"

HostOs Platform::hostOs() {
    return HostOs::Linux;
}

namespace OsFacts {

QString userName() {
    const passwd* pw = getpwuid(geteuid());
    return pw && pw->pw_name ? QString::fromLocal8Bit(pw->pw_name) : QString();
}

QString osVersion() {
    return QSysInfo::kernelVersion();
}

QByteArray machineId() {
    for (const char* path : {"/etc/machine-id", "/var/lib/dbus/machine-id"}) {
        QFile f(QString::fromLatin1(path));
        if (!f.open(QIODevice::ReadOnly)) continue;
        const QByteArray id = f.readAll().trimmed();
        if (!id.isEmpty()) return id;
    }
    return {};
}

QStringList desktopFacts() {
    QStringList facts;
    for (const char* name :
         {"XDG_CURRENT_DESKTOP", "XDG_SESSION_DESKTOP", "XDG_SESSION_TYPE", "DESKTOP_SESSION"}) {
        const QString value = qEnvironmentVariable(name);
        if (!value.isEmpty()) facts << QLatin1String(name) + QLatin1Char('=') + value;
    }
    return facts;
}

}  // namespace OsFacts

namespace PlatformDefaults {
InstallSource* installSource() {
    static DebianInstallSource s;
    return &s;
}
UrlOpener* urlOpener() {
    static ProgramUrlOpener s(QStringLiteral("xdg-open"));
    return &s;
}
SystemProxy* systemProxy() {
    // Chosen once per run from the desktop in use; lives until the program ends.
    static SystemProxy* const s = createLinuxSystemProxy();
    return s;
}
SystemEvents* systemEvents() {
    static SystemEvents* const s = LinuxSystemEvents::create();  // for the whole run
    return s;
}
Autostart* autostart() {
    static XdgAutostart s;
    return &s;
}
DesktopNotifier* desktopNotifier() {
    static FreedesktopNotifier* const s = new FreedesktopNotifier;  // for the whole run
    return s;
}
}  // namespace PlatformDefaults
