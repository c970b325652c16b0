#pragma once

#include <QByteArray>
#include <QString>

// Builds the v2ray 4.x configuration that a line's connect answer carries. Whatever the
// interface, the core serves HTTP on 127.0.0.1:10809 and SOCKS on 127.0.0.1:10808.
class CoreConfigBuilder {
  public:
    struct Request {
        QString mode = QStringLiteral("auto");  // "auto" or "global"
        bool blockAds = false;
        QString interfaces = QStringLiteral("proxy");  // "proxy" or "tun"
        QString country;  // the client's two-letter country; its addresses go direct in auto
    };
    static constexpr int kHttpPort = 10809;
    static constexpr int kSocksPort = 10808;

    static QByteArray build(const Request& request);
};
