#pragma once

#include "event/event_bus.h"

class AppConfig {
  public:
    // The one broadcast bus of the program, created on first use.
    static EventBus& GLOBAL_EVENT_BUS();
};
