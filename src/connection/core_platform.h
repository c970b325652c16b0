#pragma once

#include <QString>
#include <QStringList>

// What differs per operating system about the cores, in one place for start-up (which installs
// them) and the core process (which runs them).
//
// | OS      | proxy core   | tunnel core  | runs from                        | copied from   |
// local proxy               | | Windows | zrp.exe      | zrt.exe      | application-support
// directory    | core/windows/ | http://127.0.0.1:10809    | | macOS   | zrpa / zrpx  | zrta / zrtx
// | core bundle directory (in place) | not copied    | http://127.0.0.1:10808    | | Linux   | zrp
// | zrt          | application-support directory    | core/linux/   | http://127.0.0.1:10809    |
//
// macOS picks the "a" names when the kernel's processor architecture contains "arm", the "x"
// names otherwise. The application-support directory is Qt's AppDataLocation:
// %APPDATA%\Vantiro\vantiro on Windows, ~/Library/Application Support/Vantiro/vantiro on macOS,
// ~/.local/share/Vantiro/vantiro on Linux. On any other system no core runs.
struct CorePlatform {
    enum class Os { Windows, MacOS, Linux, Other };

    Os os = Os::Other;
    QString proxyCore;  // file names; empty when no core runs here
    QString tunnelCore;
    QString assetSubfolder;       // packaged executables under assets/core; empty: not copied
    bool markExecutable = false;  // copied executables get the execute bits
    bool killAtStop = false;      // a console program on Windows ignores the polite request
    QString proxyAddress;         // what the system proxy is pointed at in system-proxy mode

    // From SystemInfo::osId() ("win", "darwin", "linux", ...) and kernelArch().
    static CorePlatform forSystem(const QString& osId, const QString& kernelArch);
    // For the running system, as Platform::systemInfo() reports it.
    static CorePlatform current();

    bool runsCores() const { return !proxyCore.isEmpty(); }
    // Executables that start-up copies into the core directory, in order.
    QStringList installedExecutables() const;
    // Where the cores run from: the macOS core bundle directory, else coreDirectory().
    QString runDirectory() const;
};

// The macOS core bundle directory for the running executable at `executablePath`
// (X.app/Contents/MacOS/vantiro -> X.app/Contents/Resources/assets/core).
QString macosCoreBundleDirectory(const QString& executablePath);
