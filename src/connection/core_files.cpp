#include "connection/core_files.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>

#include "base/debug_log.h"
#include "package_info.h"

namespace {

bool fail(QString* error, const QString& why) {
    VLOG() << "core files:" << why;
    if (error) *error = why;
    return false;
}

// QSaveFile: a copy cut short by a crash never appears under the final name, where it would
// be kept for good because present files are never replaced.
bool copyFile(const QString& from, const QString& to, bool executable, QString* error) {
    QFile in(from);
    if (!in.open(QIODevice::ReadOnly)) {
        return fail(error, QStringLiteral("cannot read %1: %2").arg(from, in.errorString()));
    }
    QSaveFile out(to);
    if (!out.open(QIODevice::WriteOnly)) {
        return fail(error, QStringLiteral("cannot write %1: %2").arg(to, out.errorString()));
    }
    while (!in.atEnd()) {
        const QByteArray chunk = in.read(1 << 20);
        if (chunk.isEmpty() && in.error() != QFileDevice::NoError) break;
        if (out.write(chunk) != chunk.size()) break;
    }
    if (in.error() != QFileDevice::NoError || !out.commit()) {
        return fail(error, QStringLiteral("cannot copy %1 to %2").arg(from, to));
    }
    // The equivalent of "chmod +x" without starting a process.
    if (executable &&
        !QFile::setPermissions(to, QFile::permissions(to) | QFile::ExeOwner | QFile::ExeUser |
                                       QFile::ExeGroup | QFile::ExeOther)) {
        return fail(error, QStringLiteral("cannot make %1 executable").arg(to));
    }
    return true;
}

// Unreadable counts as the same: nothing is replaced on a guess.
bool sameContent(const QString& a, const QString& b) {
    QFile fa(a), fb(b);
    if (!fa.open(QIODevice::ReadOnly) || !fb.open(QIODevice::ReadOnly)) return true;
    if (fa.size() != fb.size()) return false;
    while (!fa.atEnd()) {
        if (fa.read(1 << 20) != fb.read(1 << 20)) return false;
    }
    return true;
}

}  // namespace

QString coreDirectory() {
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
}

QString packagedCoreAssetDirectory() {
    const QString appDir = QCoreApplication::applicationDirPath();
    const QString beside = appDir + QStringLiteral("/assets/core");
    if (QFileInfo(beside).isDir()) return beside;
    const QString installed = QString::fromUtf8(PackageInfo::kInstalledCores);
    return QFileInfo(installed).isDir() ? installed : beside;
}

QString packagedExecutableDirectory(const QString& assetDir, const CorePlatform& platform) {
    const QString sub = assetDir + QLatin1Char('/') + platform.assetSubfolder;
    return QFileInfo(sub).isDir() ? sub : assetDir;
}

namespace CoreFiles {
QStringList dataFiles() {
    return {QStringLiteral("geoip.dat"), QStringLiteral("geosite.dat"), QStringLiteral("geoip.db"),
            QStringLiteral("geosite.db")};
}
QStringList executables(const CorePlatform& platform) {
    return platform.installedExecutables();
}
}  // namespace CoreFiles

bool installCoreFiles(QString* error, const QString& assetDir, const QString& targetDir,
                      const CorePlatform& platform) {
    if (targetDir.isEmpty() || !QDir().mkpath(targetDir)) {
        return fail(error, QStringLiteral("cannot create the core directory %1").arg(targetDir));
    }
    struct Item {
        QString source;
        QString name;
        bool executable;
    };
    QList<Item> items;
    for (const QString& name : CoreFiles::dataFiles())
        items.append({assetDir + QLatin1Char('/') + name, name, false});
    const QString exeDir = packagedExecutableDirectory(assetDir, platform);
    for (const QString& name : CoreFiles::executables(platform))
        items.append({exeDir + QLatin1Char('/') + name, name, platform.markExecutable});
    for (const Item& item : items) {
        const QString target = targetDir + QLatin1Char('/') + item.name;
        const QFileInfo present(target);
        if (present.isSymLink()) continue;
        // Data files are installed once; a core from an older version is replaced, so that a
        // fixed core reaches users who already have one.
        if (present.exists() && (!item.executable || sameContent(item.source, target))) continue;
        if (!copyFile(item.source, target, item.executable, error)) return false;
    }
    return true;
}
