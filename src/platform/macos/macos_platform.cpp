// The macOS layer: Qt and the system's own command-line tools only.

#include <QCryptographicHash>
#include <QLocale>
#include <QProcess>
#include <QSysInfo>

#include "platform/networksetup_proxy.h"
#include "platform/platform.h"
#include "platform/process_shell_runner.h"

namespace {

class MacSystemInfo final : public SystemInfo {
  public:
    QString userName() const override { return qEnvironmentVariable("USER"); }
    QString productName() const override {
        static const QString name = QSysInfo::prettyProductName();
        return name;
    }
    QString osVersion() const override { return QSysInfo::productVersion(); }
    // "arm64" on Apple silicon, "x86_64" otherwise: picks the "a" or "x" cores.
    QString kernelArch() const override { return QSysInfo::currentCpuArchitecture(); }
    QString localeTag() const override {
        const QStringList tags = QLocale::system().uiLanguages();
        return tags.isEmpty() ? QLocale::system().bcp47Name() : tags.first();
    }
    QString osId() const override { return QStringLiteral("darwin"); }
};

// The hardware UUID is hashed so that the raw value never leaves this machine.
class MacDeviceIdSource final : public DeviceIdSource {
  public:
    std::optional<QString> deviceId() override {
        const QByteArray id = QSysInfo::machineUniqueId();
        if (id.isEmpty()) return std::nullopt;
        return QString::fromLatin1(
            QCryptographicHash::hash("vantiro:" + id, QCryptographicHash::Sha256).toHex().left(32));
    }
};

class MacUrlOpener final : public UrlOpener {
  public:
    bool open(const QUrl& url) override {
        // Argument vector, no shell: the address cannot change what runs.
        return QProcess::startDetached(QStringLiteral("/usr/bin/open"),
                                       {url.toString(QUrl::FullyEncoded)});
    }
};

}  // namespace

namespace PlatformDefaults {
SystemInfo* systemInfo() {
    static MacSystemInfo s;
    return &s;
}
DeviceIdSource* deviceIdSource() {
    static MacDeviceIdSource s;
    return &s;
}
UrlOpener* urlOpener() {
    static MacUrlOpener s;
    return &s;
}
SystemProxy* systemProxy() {
    static ProcessShellRunner runner;
    static NetworkSetupProxy s(runner);
    return &s;
}
}  // namespace PlatformDefaults
