/*
 * Turns a system name and processor architecture into the file names, folders and flags needed to
 * install and run the cores. forSystem() starts from a record for an unsupported system and fills
 * it in for a name it knows, so an unknown name leaves the core names empty and runsCores() false.
 * The other methods work from that record alone.
 */
#include "connection/core_platform.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#include "connection/core_files.h"
#include "platform/platform.h"

CorePlatform CorePlatform::forSystem(const QString& osId, const QString& kernelArch) {
    const QString id = osId.toLower();
    CorePlatform p;
    if (id == QLatin1String("win") || id == QLatin1String("windows")) {
        p.os = Os::Windows;
        p.proxyCore = QStringLiteral("zrp.exe");
        p.tunnelCore = QStringLiteral("zrt.exe");
        p.assetSubfolder = QStringLiteral("windows");
        p.killAtStop = true;
        p.proxyAddress = QStringLiteral("http://127.0.0.1:10809");
    } else if (id == QLatin1String("darwin") || id == QLatin1String("macos") ||
               id == QLatin1String("osx")) {
        const bool arm = kernelArch.toLower().contains(QLatin1String("arm"));
        // assetSubfolder stays empty here, which is what keeps installedExecutables() from listing
        // these cores for copying.
        p.os = Os::MacOS;
        p.proxyCore = arm ? QStringLiteral("zrpa") : QStringLiteral("zrpx");
        p.tunnelCore = arm ? QStringLiteral("zrta") : QStringLiteral("zrtx");
        // Served as SOCKS there: the macOS proxy facility sets the SOCKS proxy.
        p.proxyAddress = QStringLiteral("http://127.0.0.1:10808");
    } else if (id == QLatin1String("linux")) {
        p.os = Os::Linux;
        p.proxyCore = QStringLiteral("zrp");
        p.tunnelCore = QStringLiteral("zrt");
        p.assetSubfolder = QStringLiteral("linux");
        p.markExecutable = true;
        p.proxyAddress = QStringLiteral("http://127.0.0.1:10809");
    }
    return p;
}

CorePlatform CorePlatform::current() {
    const SystemInfo& info = Platform::systemInfo();
    return forSystem(info.osId(), info.kernelArch());
}

QStringList CorePlatform::installedExecutables() const {
    // Also covers unknown systems, which have no cores. installCoreFiles() then copies just the
    // data files.
    if (assetSubfolder.isEmpty()) return {};
    // On Linux zrt prefers an installed tunnel engine (which holds its right); this copy serves
    // runs as root.
    if (os == Os::Linux) return {proxyCore, tunnelCore, QStringLiteral("vantiro-tun")};
    return {proxyCore, tunnelCore};
}

QString CorePlatform::runDirectory() const {
    // These cores are not copied, so they must be started from where the bundle holds them.
    if (os == Os::MacOS) return macosCoreBundleDirectory(QCoreApplication::applicationFilePath());
    return coreDirectory();
}

// Each absolutePath() drops the last part of the path, so two of them climb from the executable to
// Contents. Whether the resulting folder exists is not checked.
QString macosCoreBundleDirectory(const QString& executablePath) {
    // Contents/MacOS/vantiro -> Contents/MacOS -> Contents
    const QString contents = QFileInfo(QFileInfo(executablePath).absolutePath()).absolutePath();
    return QDir::cleanPath(contents + QStringLiteral("/Resources/assets/core"));
}
