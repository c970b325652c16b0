#pragma once

#include <QString>

// What the user is told when the tunnel core cannot bring the adapter up. The message
// catalogue has no entry for these, so they live here and follow the current message locale.
namespace TunnelTexts {
// The tunnel core's exit status when the system's helper refuses this user (or, for the engine
// run directly, a missing CAP_NET_ADMIN right).
constexpr int kMissingRightExit = 3;
// The tunnel core's exit status when the system's tunnel helper is not installed.
constexpr int kHelperMissingExit = 7;

QString missingRight();
QString helperMissing();
QString couldNotStart();
// The text for a tunnel core that ended with `exitCode` before the tunnel was up.
QString forExit(int exitCode);
}  // namespace TunnelTexts
