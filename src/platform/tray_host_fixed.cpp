#include "platform/platform.h"
#include "platform/tray_host.h"

namespace PlatformDefaults {
TrayHost* trayHost() {
    static TrayHost* const s = new FixedTrayHost;  // for the whole run
    return s;
}
}  // namespace PlatformDefaults
