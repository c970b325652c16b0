#pragma once

#include <QByteArray>
#include <QMap>
#include <QString>
#include <QStringList>
#include <optional>

#include "platform/platform.h"

// The macOS system proxy: the SOCKS proxy of every enabled network service, through
// /usr/sbin/networksetup command lines on a ShellRunner. Command lines only, so that it is the
// same code on every system and its exact commands can be checked anywhere.
//
// The user's own SOCKS settings are kept before the first change and put back on disable; with
// nothing kept (a run that died before it could) only a SOCKS proxy that points at our own
// address is switched off, never one the user set.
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
    // Keeps the users' settings (once, until disabled), then points every enabled service's
    // SOCKS proxy at the server and switches it on. False when any command failed.
    bool setEnabled(bool on) override;
    // Only remembers "http://host:port" for the next enable: networksetup switches a SOCKS
    // proxy on whenever it sets its server.
    bool setServer(const QString& address) override;

    // The kept settings as text (empty when none are kept), for a backup that outlives a crash;
    // restore() puts such a text's settings back.
    QByteArray snapshot() const;
    bool restore(const QByteArray& snapshot);

    // Parsers of networksetup's answers.
    static QStringList enabledServices(const QStringList& listOutput);
    static std::optional<Socks> parseSocks(const QStringList& lines);

  private:
    std::optional<QStringList> services();
    std::optional<Socks> socksOf(const QString& service);
    bool run(const QStringList& lines);
    QString line(const QString& option, const QStringList& args) const;

    ShellRunner& m_runner;
    QString m_host = QStringLiteral("127.0.0.1");
    int m_port = 10808;
    std::optional<QMap<QString, Socks>> m_backup;
};
