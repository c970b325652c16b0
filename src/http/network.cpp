#include "http/network.h"

#include <QNetworkAccessManager>
#include <QNetworkProxyFactory>
#include <utility>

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

namespace {

quint64 g_started = 0;

class CountingManager final : public QNetworkAccessManager {
  protected:
    QNetworkReply* createRequest(Operation op, const QNetworkRequest& request,
                                 QIODevice* outgoingData) override {
        ++g_started;
        return QNetworkAccessManager::createRequest(op, request, outgoingData);
    }
};

}  // namespace

QNetworkAccessManager& Network::manager() {
    static QNetworkAccessManager* m = [] {
        auto* nam = new CountingManager;                     // lives for the whole run
        nam->setProxyFactory(new DirectExceptNetworkCheck);  // the manager owns it
        return nam;
    }();
    return *m;
}

namespace {

bool g_held = false;
QList<std::function<void()>>& waiting() {
    static QList<std::function<void()>> w;
    return w;
}

}  // namespace

void Network::holdExchanges() {
    g_held = true;
}

void Network::releaseExchanges() {
    g_held = false;
    // A start may send further exchanges; they go at once now.
    const QList<std::function<void()>> starts = std::exchange(waiting(), {});
    for (const auto& start : starts) start();
}

void Network::whenReleased(std::function<void()> start) {
    if (g_held)
        waiting().append(std::move(start));
    else
        start();
}

quint64 Network::startedExchanges() {
    return g_started;
}

ExchangeLimits Network::defaultLimits() {
    return limits();
}

void Network::setDefaultLimits(const ExchangeLimits& l) {
    limits() = l;
}
