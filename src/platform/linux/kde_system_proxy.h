#pragma once

#include <QStringList>

#include "platform/platform.h"

// KDE Plasma's proxy setting: the [Proxy Settings] group of kioslaverc, written with the
// kwriteconfig tool of the installed Frameworks and announced to running KIO users over D-Bus.
class KdeSystemProxy final : public SystemProxy {
  public:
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

  private:
    // Each entry: key and value, or the key alone to delete it.
    bool write(const QList<QStringList>& keyValues);
    // The [Proxy Settings] entries of kioslaverc, by key without flags.
    static QHash<QString, QString> readGroup();
};
