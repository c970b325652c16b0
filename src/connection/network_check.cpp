#include "connection/network_check.h"

#include <QDateTime>
#include <QUrl>

#include "base/debug_log.h"
#include "config/deployment.h"
#include "net/network.h"

void NetworkCheck::run(std::function<void(int)> done) {
    const qint64 start = QDateTime::currentMSecsSinceEpoch();
    // The one request that follows the desktop's proxy setting; a hanging host must not keep
    // the overlay up.
    ExchangeRequest request;
    request.url = QUrl(Deployment::current().connectivityTestUrl);
    request.limits = Network::defaultLimits();
    request.viaDesktopProxy = true;
    Network::send(std::move(request), nullptr,
                  [start, done = std::move(done)](const ExchangeResult& r) {
                      if (r.cutShort || !(r.isStatus(200, 200) || r.isStatus(204, 204))) {
                          VLOG() << "network check failed:" << r.status.value_or(0) << r.why;
                          done(-1);
                          return;
                      }
                      // A loopback or cached answer can take under a millisecond; it still
                      // succeeded, and the screen reads anything below 1 as a failure.
                      done(int(qMax<qint64>(1, QDateTime::currentMSecsSinceEpoch() - start)));
                  });
}
