#include "platform/linux/debian_install_source.h"

#include <QByteArrayView>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

// True when `file` has `line` as one of its lines. Indexes are large, so the file is mapped
// rather than read.
bool hasLine(const QString& path, QByteArrayView line) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || file.size() == 0) return false;
    const uchar* data = file.map(0, file.size());
    if (!data) return false;
    const QByteArrayView text(reinterpret_cast<const char*>(data), file.size());
    for (qsizetype at = text.indexOf(line); at >= 0; at = text.indexOf(line, at + 1)) {
        const qsizetype end = at + line.size();
        if ((at == 0 || text[at - 1] == '\n') && (end == text.size() || text[end] == '\n')) {
            return true;
        }
    }
    return false;
}

}  // namespace

bool DebianInstallSource::fromPackageRepository() {
    const QString running =
        m_paths.running.isEmpty() ? QCoreApplication::applicationFilePath() : m_paths.running;
    if (QFileInfo(running).canonicalFilePath() !=
        QFileInfo(m_paths.executable).canonicalFilePath()) {
        return false;
    }
    return ownedByPackage() && inRepositoryIndex();
}

bool DebianInstallSource::ownedByPackage() const {
    // "vantiro.list", or "vantiro:amd64.list" for a package of several architectures.
    const QDir info(m_paths.dpkgInfo);
    const QStringList lists = info.entryList(
        {m_paths.package + QStringLiteral(".list"), m_paths.package + QStringLiteral(":*.list")},
        QDir::Files);
    const QByteArray executable = m_paths.executable.toUtf8();
    for (const QString& name : lists) {
        if (hasLine(info.filePath(name), executable)) return true;
    }
    return false;
}

bool DebianInstallSource::inRepositoryIndex() const {
    const QDir lists(m_paths.aptLists);
    const QByteArray entry = "Package: " + m_paths.package.toUtf8();
    for (const QString& name : lists.entryList({QStringLiteral("*_Packages")}, QDir::Files)) {
        // A local "file:" source is named after its path, so it starts with "_"; a package
        // found only there is updated by whoever fills that folder, not by apt's servers.
        if (name.startsWith(QLatin1Char('_'))) continue;
        if (hasLine(lists.filePath(name), entry)) return true;
    }
    return false;
}
