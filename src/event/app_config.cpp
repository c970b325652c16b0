#include "event/app_config.h"

EventBus& AppConfig::GLOBAL_EVENT_BUS() {
    static EventBus* bus = new EventBus;  // lives for the whole run
    return *bus;
}
