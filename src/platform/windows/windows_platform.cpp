// The Windows layer: Qt for the portable parts, win_internet_proxy for the system proxy.

// Before Qt: windows.h would otherwise define min and max as macros.
#define NOMINMAX
// clang-format off
#include <windows.h>
#include <shellapi.h>
// clang-format on

#include <QCryptographicHash>
#include <QLocale>
#include <QSysInfo>

#include "platform/platform.h"
#include "platform/windows/win_internet_proxy.h"

namespace {

class WinSystemInfo final : public SystemInfo {
  public:
    QString userName() const override { return qEnvironmentVariable("USERNAME"); }
    QString productName() const override {
        // Worked out on the first call and reused.
        static const QString name = QSysInfo::prettyProductName();
        return name;
    }
    QString osVersion() const override { return QSysInfo::kernelVersion(); }
    QString kernelArch() const override { return QSysInfo::currentCpuArchitecture(); }
    // The first display language wins over the locale's own name, since Windows lets the two
    // differ.
    QString localeTag() const override {
        const QStringList tags = QLocale::system().uiLanguages();
        return tags.isEmpty() ? QLocale::system().bcp47Name() : tags.first();
    }
    QString osId() const override { return QStringLiteral("win"); }
};

// The machine GUID is hashed so that the raw value never leaves this machine.
class WinDeviceIdSource final : public DeviceIdSource {
  public:
    std::optional<QString> deviceId() override {
        const QByteArray id = QSysInfo::machineUniqueId();
        // Without this check every machine with no id would get the same hash, that of the prefix
        // alone.
        if (id.isEmpty()) return std::nullopt;
        // 32 hex digits are the first 128 bits of the 256-bit hash. Changing the prefix or the
        // length gives every device a new id.
        return QString::fromLatin1(
            QCryptographicHash::hash("vantiro:" + id, QCryptographicHash::Sha256).toHex().left(32));
    }
};

class WinUrlOpener final : public UrlOpener {
  public:
    bool open(const QUrl& url) override {
        const std::wstring address = url.toString(QUrl::FullyEncoded).toStdWString();
        // The returned handle is really a status number: above 32 means the open was started, not
        // that the page loaded.
        const auto r = reinterpret_cast<INT_PTR>(
            ShellExecuteW(nullptr, L"open", address.c_str(), nullptr, nullptr, SW_SHOWNORMAL));
        return r > 32;
    }
};

// Keeps one WinInternetProxy for its lifetime, because the values that enable() saves live in that
// object and disable() needs them.
class WinSystemProxy final : public SystemProxy {
  public:
    bool isEnabled() override { return m_proxy.isEnabled(); }
    bool setEnabled(bool on) override { return on ? m_proxy.enable() : m_proxy.disable(); }
    bool setServer(const QString& address) override {
        return m_proxy.setServer(address.toStdWString());
    }

  private:
    WinInternetProxy m_proxy;
};

}  // namespace

namespace PlatformDefaults {
SystemInfo* systemInfo() {
    static WinSystemInfo s;
    return &s;
}
DeviceIdSource* deviceIdSource() {
    static WinDeviceIdSource s;
    return &s;
}
UrlOpener* urlOpener() {
    static WinUrlOpener s;
    return &s;
}
// Gives the same object on each call, so the kept proxy values last between calls; callers must
// not delete it.
SystemProxy* systemProxy() {
    static WinSystemProxy s;
    return &s;
}
}  // namespace PlatformDefaults
