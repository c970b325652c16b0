#include "connection/network_check.h"

#include <QDateTime>
#include <QPointer>
#include <QTimer>
#include <QUrl>

#include "base/debug_log.h"
#include "config/deployment.h"
#include "net/network.h"

namespace {

bool answered(const ExchangeResult& r) {
    return !r.cutShort && (r.isStatus(200, 200) || r.isStatus(204, 204));
}

}  // namespace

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
                      if (!answered(r)) {
                          VLOG() << "network check failed:" << r.status.value_or(0) << r.why;
                          done(-1);
                          return;
                      }
                      // A loopback or cached answer can take under a millisecond; it still
                      // succeeded, and the screen reads anything below 1 as a failure.
                      done(int(qMax<qint64>(1, QDateTime::currentMSecsSinceEpoch() - start)));
                  });
}

QUrl NetworkCheck::coreProxy(const CorePlatform& platform, bool tunnel) {
    if (tunnel || !platform.runsCores()) return {};
    QUrl proxy(platform.proxyAddress);
    if (platform.os == CorePlatform::Os::MacOS) proxy.setScheme(QStringLiteral("socks5"));
    return proxy;
}

namespace {

// A core that has just been started may not listen yet: a check that got no answer at all is
// made again, every 250 ms, until this long after the first.
constexpr qint64 kCoreStartingMs = 5000;
constexpr int kAgainMs = 250;

void sendFlowCheck(const QUrl& proxy, QPointer<QObject> context, qint64 firstMs,
                   std::function<void(bool)> done) {
    ExchangeRequest request;
    request.url = QUrl(Deployment::current().connectivityTestUrl);
    request.viaProxy = proxy;
    // Short: the connection is shown as Connected meanwhile, and a wrong verdict only costs a
    // reconnect.
    request.limits = Network::defaultLimits();
    request.limits.connectTimeoutMs = qMin(request.limits.connectTimeoutMs, 5000);
    request.limits.receiveTimeoutMs = qMin(request.limits.receiveTimeoutMs, 5000);
    request.limits.deadlineMs = qMin(request.limits.deadlineMs, 10000);
    request.limits.maxBodyBytes = 64 * 1024;
    Network::send(std::move(request), context, [=](const ExchangeResult& r) {
        if (answered(r)) return done(true);
        const bool unanswered = !r.status && !r.cutShort;
        if (unanswered && QDateTime::currentMSecsSinceEpoch() - firstMs < kCoreStartingMs) {
            QTimer::singleShot(kAgainMs, context,
                               [=] { sendFlowCheck(proxy, context, firstMs, done); });
            return;
        }
        VLOG() << "flow check failed:" << r.status.value_or(0) << r.why;
        done(false);
    });
}

}  // namespace

void NetworkCheck::flows(const QUrl& proxy, QObject* context, std::function<void(bool)> done) {
    sendFlowCheck(proxy, context, QDateTime::currentMSecsSinceEpoch(), std::move(done));
}
