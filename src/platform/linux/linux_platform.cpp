#include <pwd.h>
#include <unistd.h>

#include <QCryptographicHash>
#include <QFile>
#include <QLocale>
#include <QProcess>
#include <QSysInfo>

#include "platform/linux/linux_system_proxy.h"
#include "platform/platform.h"
#include "base/debug_log.h"

namespace {

class LinuxSystemInfo final : public SystemInfo {
  public:
    QString userName() const override {
        static const QString name = [] {
            const passwd* pw = getpwuid(geteuid());
            return pw && pw->pw_name ? QString::fromLocal8Bit(pw->pw_name) : QString();
        }();
        return name;
    }
    // Read once: Qt parses /etc/os-release on every call, and every request asks.
    QString productName() const override {
        static const QString name = QSysInfo::prettyProductName();
        return name;
    }
    QString osVersion() const override { return QSysInfo::kernelVersion(); }
    QString kernelArch() const override { return QSysInfo::currentCpuArchitecture(); }
    QString localeTag() const override {
        const QStringList tags = QLocale::system().uiLanguages();
        return tags.isEmpty() ? QLocale::system().bcp47Name() : tags.first();
    }
    QString osId() const override { return QStringLiteral("linux"); }
};

// The machine id is hashed so that the raw value, which other software uses as a secret
// seed, never leaves this machine.
class LinuxDeviceIdSource final : public DeviceIdSource {
  public:
    std::optional<QString> deviceId() override {
        for (const char* path : {"/etc/machine-id", "/var/lib/dbus/machine-id"}) {
            QFile f(QString::fromLatin1(path));
            if (!f.open(QIODevice::ReadOnly)) continue;
            const QByteArray id = f.readAll().trimmed();
            if (id.isEmpty()) continue;
            return QString::fromLatin1(
                QCryptographicHash::hash("vantiro:" + id, QCryptographicHash::Sha256)
                    .toHex()
                    .left(32));
        }
        return std::nullopt;
    }
};

class XdgUrlOpener final : public UrlOpener {
  public:
    bool open(const QUrl& url) override {
        // Argument vector, no shell: the address cannot change what runs.
        return QProcess::startDetached(QStringLiteral("xdg-open"),
                                       {url.toString(QUrl::FullyEncoded)});
    }
};

}  // namespace

namespace PlatformDefaults {
SystemInfo* systemInfo() {
    static LinuxSystemInfo s;
    return &s;
}
DeviceIdSource* deviceIdSource() {
    static LinuxDeviceIdSource s;
    return &s;
}
UrlOpener* urlOpener() {
    static XdgUrlOpener s;
    return &s;
}
SystemProxy* systemProxy() {
    // Chosen once per run from the desktop in use; lives until the program ends.
    static SystemProxy* const s = createLinuxSystemProxy();
    return s;
}
}  // namespace PlatformDefaults
