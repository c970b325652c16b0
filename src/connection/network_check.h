#pragma once

#include <QUrl>
#include <functional>

#include "connection/core_platform.h"

class QObject;

namespace NetworkCheck {

// GETs the deployment's connectivity-test URL the way the desktop sends traffic; `done` gets
// the milliseconds it took, or -1.
void run(std::function<void(int)> done);

// The local proxy a running core serves for a check of its own: the HTTP port the system proxy
// points at, SOCKS on macOS (where the system proxy is a SOCKS one); none for the tunnel, which
// carries every connection anyway.
QUrl coreProxy(const CorePlatform& platform, bool tunnel);

// Whether traffic flows through the core: a GET of the connectivity-test URL through `proxy`
// (empty: straight) under short time-outs; `done(true)` on 200 or 204. A GET that gets no
// answer at all is made again for a few seconds (a core just started may not listen yet).
// Skipped once `context` (required) is gone.
void flows(const QUrl& proxy, QObject* context, std::function<void(bool)> done);

}  // namespace NetworkCheck
