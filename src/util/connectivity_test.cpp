// Utils::testConnection: the home screen's network check.
#include <QDateTime>
#include <QNetworkAccessManager>
#include <QNetworkProxyFactory>
#include <QNetworkReply>
#include <QNetworkRequest>

#include "config/deployment.h"
#include "http/network.h"
#include "util/debug_log.h"
#include "util/utils.h"

namespace {

constexpr int kTimeoutMs = 10000;  // a hanging host must not keep the overlay up

// The check asks "does traffic get out the way the desktop sends it?", so its request follows
// the system proxy settings (which point at the core while connected in system-proxy mode).
// Every other request keeps the application-wide proxy choice it had before.
class ConnectivityProxyFactory : public QNetworkProxyFactory {
  public:
    QList<QNetworkProxy> queryProxy(const QNetworkProxyQuery& query) override {
        if (query.url() == QUrl(Deployment::current().connectivityTestUrl)) {
            return systemProxyForQuery(query);
        }
        return proxyForQuery(query);
    }
};

QNetworkAccessManager& managerWithCheckProxy() {
    QNetworkAccessManager& manager = Network::manager();
    static bool installed = false;
    if (!installed) {
        manager.setProxyFactory(new ConnectivityProxyFactory);  // the manager owns it
        installed = true;
    }
    return manager;
}

}  // namespace

void Utils::testConnection(std::function<void(int)> done) {
    const qint64 start = QDateTime::currentMSecsSinceEpoch();
    QNetworkRequest request{QUrl(Deployment::current().connectivityTestUrl)};
    request.setTransferTimeout(kTimeoutMs);
    QNetworkReply* reply = managerWithCheckProxy().get(request);
    QObject::connect(
        reply, &QNetworkReply::finished, reply, [reply, start, done = std::move(done)] {
            reply->deleteLater();
            const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
            if (status != 200 && status != 204) {
                VLOG() << "network check failed:" << status << reply->errorString();
                done(-1);
                return;
            }
            // A loopback or cached answer can take under a millisecond; it still succeeded, and
            // the screen reads anything below 1 as a failure.
            done(int(qMax<qint64>(1, QDateTime::currentMSecsSinceEpoch() - start)));
        });
}
