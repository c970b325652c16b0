// The system information and device id of every OS; only the facts in os_facts.h differ.

#include <QCryptographicHash>
#include <QLocale>
#include <QSysInfo>

#include "platform/os_facts.h"
#include "platform/platform.h"

namespace {

class HostSystemInfo final : public SystemInfo {
  public:
    QString userName() const override {
        static const QString name = OsFacts::userName();
        return name;
    }
    // Read once: Qt parses /etc/os-release on every call on Linux, and every request asks.
    QString productName() const override {
        static const QString name = QSysInfo::prettyProductName();
        return name;
    }
    QString osVersion() const override { return OsFacts::osVersion(); }
    // "arm64" on Apple silicon, "x86_64" otherwise: picks the "a" or "x" cores there.
    QString kernelArch() const override { return QSysInfo::currentCpuArchitecture(); }
    QString localeTag() const override {
        const QStringList tags = QLocale::system().uiLanguages();
        return tags.isEmpty() ? QLocale::system().bcp47Name() : tags.first();
    }
    QString osId() const override {
        switch (Platform::hostOs()) {
            case HostOs::Windows:
                return QStringLiteral("win");
            case HostOs::MacOS:
                return QStringLiteral("darwin");
            case HostOs::Linux:
                break;
        }
        return QStringLiteral("linux");
    }
    QStringList desktopFacts() const override { return OsFacts::desktopFacts(); }
};

// The machine id is hashed so that the raw value, which other software may use as a secret
// seed, never leaves this machine.
class HashedDeviceIdSource final : public DeviceIdSource {
  public:
    std::optional<QString> deviceId() override {
        const QByteArray id = OsFacts::machineId();
        if (id.isEmpty()) return std::nullopt;
        return QString::fromLatin1(
            QCryptographicHash::hash("vantiro:" + id, QCryptographicHash::Sha256).toHex().left(32));
    }
};

}  // namespace

SystemInfo* PlatformDefaults::systemInfo() {
    static HostSystemInfo s;
    return &s;
}

DeviceIdSource* PlatformDefaults::deviceIdSource() {
    static HashedDeviceIdSource s;
    return &s;
}
