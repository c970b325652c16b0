#pragma once

#include <gio/gio.h>

#include <functional>
#include <string>

// Decides whether the sender of a call may do what it asks, from its kernel-verified identity.
// `done` gets true when it may.
using AuthorizeDone = std::function<void(bool allowed)>;

void authorize(GDBusConnection* bus, const std::string& sender, uid_t senderUid, const char* action,
               AuthorizeDone done);

// The caller's uid as the bus daemon verified it; false when the caller is gone.
bool senderUid(GDBusConnection* bus, const std::string& sender, uid_t& uid);
