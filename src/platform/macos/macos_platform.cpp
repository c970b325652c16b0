// The macOS layer: Qt and the system's own command-line tools only.

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <QSysInfo>

#include "platform/networksetup_proxy.h"
#include "platform/os_facts.h"
#include "platform/platform.h"
#include "platform/process_shell_runner.h"
#include "platform/system_events.h"
#include "platform/unix/program_url_opener.h"

namespace {

// A LaunchAgent of the user's that runs the program with --minimized at login.
class LaunchAgentAutostart final : public Autostart {
  public:
    bool isEnabled() const override { return QFile::exists(path()); }
    bool setEnabled(bool on) override {
        if (!on) return !QFile::exists(path()) || QFile::remove(path());
        if (!QDir().mkpath(QDir::homePath() + QStringLiteral("/Library/LaunchAgents")))
            return false;
        const QString program = QCoreApplication::applicationFilePath().toHtmlEscaped();
        const QByteArray plist =
            QStringLiteral(
                "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
                "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
                "<plist version=\"1.0\">\n<dict>\n"
                "  <key>Label</key><string>com.vantiro.Vantiro</string>\n"
                "  <key>ProgramArguments</key>\n"
                "  <array><string>%1</string><string>--minimized</string></array>\n"
                "  <key>RunAtLoad</key><true/>\n"
                "</dict>\n</plist>\n")
                .arg(program)
                .toUtf8();
        QSaveFile file(path());
        return file.open(QIODevice::WriteOnly) && file.write(plist) == plist.size() &&
               file.commit();
    }

  private:
    static QString path() {
        return QDir::homePath() + QStringLiteral("/Library/LaunchAgents/com.vantiro.Vantiro.plist");
    }
};

// Not shown on macOS yet: that takes the system notification framework, not used here.
class SilentNotifier final : public DesktopNotifier {
  public:
    void notify(const QString&, const QString&, const QString&) override {}
};

}  // namespace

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
Autostart* autostart() {
    static LaunchAgentAutostart s;
    return &s;
}
DesktopNotifier* desktopNotifier() {
    static SilentNotifier s;
    return &s;
}
}  // namespace PlatformDefaults
