#pragma once

#include <QStringList>

#include "platform/linux/kwriteconfig_queue.h"
#include "platform/platform.h"

// KDE Plasma's proxy setting: the [Proxy Settings] group of kioslaverc, written with the
// kwriteconfig tool of the installed Frameworks and announced to running KIO users over D-Bus.
// The tool can take seconds (a busy disk, a locked file), so writes run in the background, one
// after the other, and every read answers as if those asked for had landed. A change answers
// false at once when no tool is installed or the value is unusable; a write that fails later
// is logged and told by whenSettled() and flush(), and reads then show the file as it is.
class KdeSystemProxy final : public SystemProxy {
  public:
    static constexpr int WRITE_TIMEOUT_MS = 5000;

    explicit KdeSystemProxy(int writeTimeoutMs = WRITE_TIMEOUT_MS);

    // kwriteconfig6, else kwriteconfig5, from PATH; empty when neither is installed.
    static QString findWriteTool();
    // $XDG_CONFIG_HOME/kioslaverc (or its ~/.config default).
    static QString configPath();

    bool isEnabled() override;
    bool setEnabled(bool on) override;
    // KIO wants "http://host port" (a space, not a colon, before the port).
    bool setServer(const QString& address) override;

    // The keys the calls above write, each with its value or as absent, as JSON.
    QByteArray snapshot() override;
    bool restore(const QByteArray& snapshot) override;
    QString currentServer() override;

    void whenSettled(std::function<void(bool landed)> done) override;
    bool flush(int msBound) override;

  private:
    bool write(const QList<KwriteconfigQueue::Entry>& entries);
    // The [Proxy Settings] entries of kioslaverc, by key without flags, with the writes still
    // on their way applied.
    QHash<QString, QString> view() const;
    static QHash<QString, QString> readGroup();

    KwriteconfigQueue m_writes;
};
