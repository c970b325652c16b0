#pragma once

#include <QString>

class SystemProxy;

// Keeps the user's own desktop proxy settings safe while this program changes them: a copy is
// written to a file before the first change and put back exactly on stop, on every exit, and at
// the next start when a run died before it could. The file exists exactly while a change of
// ours is outstanding, so a later change in the same run never overwrites the user's copy.
class ProxyBackup {
  public:
    // Beside the preferences file, in the program's owner-only configuration folder.
    static QString defaultPath();

    explicit ProxyBackup(QString path = QString());  // empty: defaultPath() at each use

    bool held() const;

    // Before a change: saves the current settings unless a copy is already held.
    void saveBeforeChange(SystemProxy& proxy) const;

    // Puts the held copy back and drops it (kept when the platform refused, and written again
    // when a restore the platform finishes in the background fails, for the next stop or start).
    // With no copy held: on a platform that takes none, switches the proxy off as before; otherwise
    // switches it off only when it points at `ours`, and leaves a proxy the user set alone. Yields
    // whether the desktop is back to the user's settings.
    bool restore(SystemProxy& proxy, const QString& ours) const;

    // Start-up: a copy left by a dead run is put back, unless the user has since set a proxy
    // of their own (then it is dropped); with no copy, a proxy still pointing at `ours` (left
    // by a run that kept no copy) is switched off. A proxy the user set is never touched.
    void recoverAtStart(SystemProxy& proxy, const QString& ours) const;

  private:
    QString path() const;
    QString m_path;
};
