#pragma once

#include <QJsonObject>

// What the tunnel core needs on top of a proxy-core configuration. The tunnel engine reads
// the "tun" object and hands the rest to v2ray; it marks every outbound itself, so that the
// proxy engine's own traffic bypasses the device whatever the configuration says.
namespace TunConfigBuilder {

constexpr const char* kDeviceName = "vantiro0";
constexpr int kMtu = 9000;

// Adds the engine's settings and the name servers v2ray resolves sniffed names with; the
// SOCKS inbound must already relay UDP.
void adapt(QJsonObject& config);

}  // namespace TunConfigBuilder
