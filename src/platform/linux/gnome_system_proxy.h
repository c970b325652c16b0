#pragma once

#include "platform/platform.h"

// The desktop proxy setting in GSettings (org.gnome.system.proxy), which GNOME and its relatives,
// GIO's proxy resolver, libproxy and browsers that follow the system all read.
class GnomeSystemProxy final : public SystemProxy {
  public:
    // Whether the org.gnome.system.proxy schemas are installed; nothing is touched otherwise.
    static bool schemaInstalled();

    bool isEnabled() override;
    bool setEnabled(bool on) override;
    // Points HTTP, HTTPS and FTP at the address with "use the same proxy" set, and clears the
    // SOCKS entry: the address is an HTTP proxy, and clients that prefer the SOCKS entry (Firefox
    // does) would otherwise speak SOCKS to an HTTP port and fail.
    bool setServer(const QString& address) override;

    // Every key the two calls above change (mode, use-same-proxy, host and port of each
    // protocol), each with its value or as unset, as JSON of GVariant texts.
    QByteArray snapshot() override;
    bool restore(const QByteArray& snapshot) override;
    QString currentServer() override;
};
