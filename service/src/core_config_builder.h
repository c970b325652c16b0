#pragma once

#include <QByteArray>
#include <QString>
#include <optional>

// Builds the v2ray 4.x configuration that a line's connect answer carries. Whatever the
// interface, the core serves HTTP on 127.0.0.1:10809 and SOCKS on 127.0.0.1:10808. For the
// tunnel core ("tun") the SOCKS inbound relays UDP (the engine sends name lookups through it)
// and a "tun" object carries the engine's own settings (see tun_config_builder.h).
class CoreConfigBuilder {
  public:
    // A VMess server (AEAD, alterId 0) that carries the line.
    struct LineExit {
        QString address;
        int port = 0;
        QString id;  // the user's UUID on that server
    };
    struct Request {
        QString mode = QStringLiteral("auto");  // "auto" or "global"
        bool blockAds = false;
        QString interfaces = QStringLiteral("proxy");  // "proxy" or "tun"
        QString country;  // the client's two-letter country; its addresses go direct in auto
        // The line's server. None: this machine is the exit (a freedom outbound).
        std::optional<LineExit> exit;
    };
    static constexpr int kHttpPort = 10809;
    static constexpr int kSocksPort = 10808;

    static QByteArray build(const Request& request);
};
