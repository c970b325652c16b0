#include "http/network.h"

#include <QNetworkAccessManager>
#include <QNetworkProxyFactory>

#include "config/deployment.h"

namespace {

class DirectExceptNetworkCheck final : public QNetworkProxyFactory {
  public:
    QList<QNetworkProxy> queryProxy(const QNetworkProxyQuery& query) override {
        if (query.url() == QUrl(Deployment::current().connectivityTestUrl)) {
            return systemProxyForQuery(query);
        }
        return {QNetworkProxy(QNetworkProxy::NoProxy)};
    }
};

ExchangeLimits& limits() {
    static ExchangeLimits l;
    return l;
}

}  // namespace

QNetworkAccessManager& Network::manager() {
    static QNetworkAccessManager* m = [] {
        auto* nam = new QNetworkAccessManager;               // lives for the whole run
        nam->setProxyFactory(new DirectExceptNetworkCheck);  // the manager owns it
        return nam;
    }();
    return *m;
}

ExchangeLimits Network::defaultLimits() {
    return limits();
}

void Network::setDefaultLimits(const ExchangeLimits& l) {
    limits() = l;
}
