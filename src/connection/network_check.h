#pragma once

#include <functional>

namespace NetworkCheck {

// GETs the deployment's connectivity-test URL the way the desktop sends traffic; `done` gets
// the milliseconds it took, or -1.
void run(std::function<void(int)> done);

}  // namespace NetworkCheck
