#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>
#include <utility>

#include "platform/platform.h"

// The macOS system proxy: the SOCKS proxy of every enabled network service, through
// /usr/sbin/networksetup command lines on a ShellRunner. Command lines only, so that it is the
// same code on every system and its exact commands can be checked anywhere. The user's own
// settings are kept by ProxyBackup, from snapshot(), and put back through restore().
class NetworkSetupProxy final : public SystemProxy {
  public:
    static const QString TOOL;

    struct Socks {
        bool enabled = false;
        QString server;
        int port = 0;
        bool operator==(const Socks&) const = default;
    };

    explicit NetworkSetupProxy(ShellRunner& runner);

    // Whether the SOCKS proxy of any enabled service is on.
    bool isEnabled() override;
    // On: points every enabled service's SOCKS proxy at the server and switches it on, only once
    // every one's settings could be read (a snapshot could not have kept the others). Off:
    // switches every enabled service's SOCKS proxy off. False when any command failed.
    bool setEnabled(bool on) override;
    // Only remembers "http://host:port" for the next enable: networksetup switches a SOCKS
    // proxy on whenever it sets its server.
    bool setServer(const QString& address) override;

    // Every enabled service's SOCKS state, server and port as networksetup gives them, as a JSON
    // object of texts: {"Wi-Fi/Enabled":"Yes","Wi-Fi/Server":"h","Wi-Fi/Port":"1080",...}; empty
    // when one cannot be read.
    QByteArray snapshot() override;
    // Puts back each service of the snapshot that is still enabled; a service enabled since is
    // switched off when its SOCKS proxy is ours. Any other text is refused without a change.
    bool restore(const QByteArray& snapshot) override;
    // The SOCKS proxy that the services which have it on name, as "http://host:port"; where they
    // name several, one that is not ours (a proxy the user set since wins).
    QString currentServer() override;

    // Parsers of networksetup's answers.
    static QStringList enabledServices(const QStringList& listOutput);
    static std::optional<Socks> parseSocks(const QStringList& lines);

  private:
    // Every enabled service, in networksetup's order, with its settings (nothing for one that
    // cannot be read); nothing when the services cannot be listed.
    using ServiceStates = QList<std::pair<QString, std::optional<Socks>>>;
    std::optional<QStringList> services();
    std::optional<ServiceStates> states();
    std::optional<Socks> socksOf(const QString& service);
    bool isOurs(const Socks& s) const;
    bool run(const QStringList& lines);
    QString line(const QString& option, const QStringList& args) const;

    ShellRunner& m_runner;
    QString m_host = QStringLiteral("127.0.0.1");
    int m_port = 10808;
};
