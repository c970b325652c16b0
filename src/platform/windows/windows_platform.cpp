// The Windows layer: Qt for the portable parts, win_internet_proxy for the system proxy.

// Before Qt: windows.h would otherwise define min and max as macros.
#define NOMINMAX
// clang-format off
#include <windows.h>
#include <shellapi.h>
// clang-format on

#include <QCoreApplication>
#include <QDir>
#include <QSettings>
#include <QSysInfo>

#include "platform/os_facts.h"
#include "platform/platform.h"
#include "platform/system_events.h"
#include "platform/windows/win_internet_proxy.h"

namespace {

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

// The user's Internet Settings; ProxyBackup keeps their copy in a file.
class WinSystemProxy final : public SystemProxy {
  public:
    bool isEnabled() override { return m_proxy.isEnabled(); }
    bool setEnabled(bool on) override { return m_proxy.setEnabled(on); }
    bool setServer(const QString& address) override {
        return m_proxy.setServer(address.toStdWString());
    }
    QByteArray snapshot() override {
        return QByteArray::fromStdString(WinInternetProxy::snapshot());
    }
    bool restore(const QByteArray& snapshot) override {
        return WinInternetProxy::restore(snapshot.toStdString());
    }
    QString currentServer() override { return QString::fromStdWString(m_proxy.currentServer()); }

  private:
    WinInternetProxy m_proxy;
};

// A value of the user's Run key: the program, quoted, with --minimized.
class WinAutostart final : public Autostart {
  public:
    bool isEnabled() const override { return runKey().contains(kValue); }
    bool setEnabled(bool on) override {
        QSettings key = runKey();
        if (on) {
            const QString program =
                QDir::toNativeSeparators(QCoreApplication::applicationFilePath());
            key.setValue(kValue, u'"' + program + QStringLiteral("\" --minimized"));
        } else {
            key.remove(kValue);
        }
        key.sync();
        return key.status() == QSettings::NoError;
    }

  private:
    static inline const QString kValue = QStringLiteral("Vantiro VPN");
    static QSettings runKey() {
        return QSettings(
            QStringLiteral("HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\Run"),
            QSettings::NativeFormat);
    }
};

// Not shown on Windows yet: the tray icon's balloon belongs to the view layer above this one.
class SilentNotifier final : public DesktopNotifier {
  public:
    void notify(const QString&, const QString&, const QString&) override {}
};

}  // namespace

HostOs Platform::hostOs() {
    return HostOs::Windows;
}

namespace OsFacts {

QString userName() {
    return qEnvironmentVariable("USERNAME");
}

QString osVersion() {
    return QSysInfo::kernelVersion();
}

QByteArray machineId() {
    return QSysInfo::machineUniqueId();  // the machine GUID
}

QStringList desktopFacts() {
    return {};  // one desktop, the Windows shell: nothing to tell apart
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
    static WinUrlOpener s;
    return &s;
}
SystemProxy* systemProxy() {
    static WinSystemProxy s;
    return &s;
}
SystemEvents* systemEvents() {
    static SystemEvents* const s = new SystemEvents;  // not watched here yet: never emits
    return s;
}
Autostart* autostart() {
    static WinAutostart s;
    return &s;
}
DesktopNotifier* desktopNotifier() {
    static SilentNotifier s;
    return &s;
}
}  // namespace PlatformDefaults
