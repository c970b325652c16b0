#pragma once

#include <memory>

#include "reference_service.h"
#include "support/fakes.h"

// The reference service at the world's API host 1, port 5087 (host-list position 0), sharing
// its keys; nothing when the address cannot be had.
inline std::unique_ptr<ReferenceService> serveWorld(const TestWorld& world) {
    auto service = std::make_unique<ReferenceService>(world.deployment);
    if (service->listen(5087, QHostAddress(world.host1())) != 5087) return nullptr;
    return service;
}
