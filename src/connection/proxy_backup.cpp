/*
 * Carries the user's proxy settings across a change in one file, whose existence is the state the
 * methods share: saveBeforeChange() creates it, restore() and recoverAtStart() use it up.
 * saveBeforeChange() has to run before the proxy is switched, since a later snapshot would record
 * this program's own settings. A failed write is logged and not reported to the caller.
 */
#include "connection/proxy_backup.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include "base/debug_log.h"
#include "config/preferences.h"
#include "platform/platform.h"

QString ProxyBackup::defaultPath() {
    return QFileInfo(Preferences::instance().path()).absolutePath() +
           QStringLiteral("/system-proxy.backup");
}

ProxyBackup::ProxyBackup(QString path) : m_path(std::move(path)) {}

QString ProxyBackup::path() const {
    return m_path.isEmpty() ? defaultPath() : m_path;
}

bool ProxyBackup::held() const {
    return QFileInfo::exists(path());
}

namespace {

void writeCopy(const QString& path, const QByteArray& copy) {
    // QSaveFile replaces the target only at commit(), so a failed write leaves no half-written
    // backup for restore() to apply.
    QSaveFile out(path);
    // Owner-only: the settings may name a company proxy and its user.
    if (!out.open(QIODevice::WriteOnly) ||
        !out.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner) ||
        out.write(copy) != copy.size() || !out.commit()) {
        VLOG() << "system proxy: backup could not be written:" << out.errorString();
    }
}

}  // namespace

void ProxyBackup::saveBeforeChange(SystemProxy& proxy) const {
    if (held()) return;
    const QByteArray copy = proxy.snapshot();
    if (copy.isEmpty()) return;
    writeCopy(path(), copy);
}

bool ProxyBackup::restore(SystemProxy& proxy, const QString& ours) const {
    QFile in(path());
    if (in.exists()) {
        // A file that can't be opened counts as an empty copy: restore() yields false and the file
        // stays.
        const QByteArray copy = in.open(QIODevice::ReadOnly) ? in.readAll() : QByteArray();
        in.close();
        if (!copy.isEmpty() && proxy.restore(copy)) {
            QFile::remove(path());
            // Where the restore is still being written, a later failure brings the copy back
            // for the next stop or start. A change since then keeps its own, equal, copy.
            proxy.whenSettled([file = path(), copy](bool landed) {
                // The path and bytes are captured by value, because the file is already removed
                // and this object may be gone by now.
                if (landed || QFileInfo::exists(file)) return;
                VLOG() << "system proxy: the user's settings did not land; kept for next time";
                writeCopy(file, copy);
            });
            return true;
        }
        VLOG() << "system proxy: the user's settings could not be put back; kept for next start";
        return false;
    }
    if (proxy.snapshot().isEmpty()) return proxy.setEnabled(false);
    if (proxy.isEnabled() && proxy.currentServer() == ours) return proxy.setEnabled(false);
    return true;
}

void ProxyBackup::recoverAtStart(SystemProxy& proxy, const QString& ours) const {
    if (held()) {
        // A proxy that is switched off, or still at `ours`, doesn't count as the user's newer
        // choice, so the copy is put back.
        if (proxy.isEnabled() && proxy.currentServer() != ours) {
            VLOG() << "system proxy: set by the user since the last run; its backup is dropped";
            QFile::remove(path());
            return;
        }
        VLOG() << "system proxy: putting back the settings a previous run changed";
        restore(proxy, ours);
        return;
    }
    if (proxy.isEnabled() && proxy.currentServer() == ours) {
        VLOG() << "system proxy: switching off the proxy a previous run left on";
        proxy.setEnabled(false);
    }
}
