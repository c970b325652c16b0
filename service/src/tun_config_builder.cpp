#include "tun_config_builder.h"

#include <QJsonArray>

void TunConfigBuilder::adapt(QJsonObject& config) {
    config.insert("tun", QJsonObject{{"name", kDeviceName}, {"mtu", kMtu}});
    // The adapter carries name lookups too; v2ray answers its own (for sniffed names) through
    // the same routes.
    config.insert("dns", QJsonObject{{"servers", QJsonArray{"1.1.1.1", "localhost"}}});
}
