#pragma once

#include <sys/types.h>

#include <string>

// The packet engine, started without privilege as the engine user with the TUN device already
// open on descriptor 3 and the configuration on its standard input.
struct EngineProcess {
    pid_t pid = -1;
    int output = -1;  // the engine's standard output, where it says when traffic flows
};

struct EngineUser {
    uid_t uid = 0;
    gid_t gid = 0;
};

// The dedicated system user the engines run as; false with `error` set when it does not exist
// or is root.
bool lookUpEngineUser(const std::string& name, EngineUser& out, std::string& error);

// The engine program must belong to root and be writable by no one else, or whoever could
// change it would run code next to the device.
bool engineTrusted(const std::string& path, std::string& error);

EngineProcess startEngine(const std::string& path, const std::string& assets,
                          const EngineUser& user, int tunFd, const std::string& config,
                          std::string& error);

// Ends the engine: terminate, then kill after a grace period; reaps it.
void stopEngine(pid_t pid);
