#pragma once

#include "platform/platform.h"

// The desktop's proxy setting is not touched by a benchmark.
class BenchSystemProxy final : public SystemProxy {
  public:
    bool isEnabled() override { return enabled; }
    bool setEnabled(bool on) override {
        enabled = on;
        return true;
    }
    bool setServer(const QString&) override { return true; }
    bool enabled = false;
};
