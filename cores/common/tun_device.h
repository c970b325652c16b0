#pragma once

#include <sys/types.h>

#include <optional>
#include <string>

namespace tun_device {

struct Owner {
    uid_t uid;
    gid_t gid;
};

// Makes the TUN device `name` and gives its descriptor, the device handed to `owner` when one is
// given. Only a new device will do: TUNSETIFF on an existing one would attach to it. -1 with
// `error` set when it cannot; `inUse` says whether the name is taken.
int create(const std::string& name, const std::optional<Owner>& owner, std::string& error,
           bool& inUse);

}  // namespace tun_device
