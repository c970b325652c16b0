#include "net/network.h"

#include <QAbstractNetworkCache>
#include <QHash>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkProxyFactory>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QSet>
#include <utility>

#include "net/exchange_guard.h"

namespace {

ExchangeLimits& limits() {
    static ExchangeLimits l;
    return l;
}

quint64 g_started = 0;
int g_open = 0;

// Straight to every host, except the addresses of requests marked viaDesktopProxy (the network
// check), which go the way the desktop's proxy setting says, and requests with a proxy of their
// own. One manager serves all, so the program keeps one connection pool and one HTTP thread.
class ProxyChoice final : public QNetworkProxyFactory {
  public:
    void followDesktop(const QUrl& url) { m_desktop.insert(url); }
    // Marks `url` (in its fragment, which is never sent) as a request for `proxy`, until
    // release() with what this gave.
    QString route(QUrl& url, const QUrl& proxy) {
        const QString tag = QStringLiteral("vantiro-via-%1").arg(++m_routes);
        url.setFragment(tag);
        const bool socks = proxy.scheme() == QLatin1String("socks5");
        m_routed.insert(tag,
                        QNetworkProxy(socks ? QNetworkProxy::Socks5Proxy : QNetworkProxy::HttpProxy,
                                      proxy.host(), quint16(proxy.port())));
        return tag;
    }
    void release(const QString& tag) { m_routed.remove(tag); }
    QList<QNetworkProxy> queryProxy(const QNetworkProxyQuery& query) override {
        const auto routed = m_routed.constFind(query.url().fragment());
        if (routed != m_routed.constEnd()) return {*routed};
        if (m_desktop.contains(query.url())) return systemProxyForQuery(query);
        return {QNetworkProxy(QNetworkProxy::NoProxy)};
    }

  private:
    QSet<QUrl> m_desktop;
    QHash<QString, QNetworkProxy> m_routed;
    quint64 m_routes = 0;
};

// Keeps nothing. Without a cache, Qt 6.4 reads a reply's headers a second time when HTTP/2
// trailers arrive (every gRPC answer of the proxy core's statistics has them) and complains on
// the console about a cache it would have liked to start; with one that keeps nothing it stays
// quiet, and every request still goes to the network.
class NoCache final : public QAbstractNetworkCache {
  public:
    QNetworkCacheMetaData metaData(const QUrl&) override { return {}; }
    void updateMetaData(const QNetworkCacheMetaData&) override {}
    QIODevice* data(const QUrl&) override { return nullptr; }
    bool remove(const QUrl&) override { return false; }
    qint64 cacheSize() const override { return 0; }
    QIODevice* prepare(const QNetworkCacheMetaData&) override { return nullptr; }
    void insert(QIODevice*) override {}
    void clear() override {}
};

struct Manager {
    QNetworkAccessManager manager;
    ProxyChoice* proxies = new ProxyChoice;
    Manager() {
        manager.setProxyFactory(proxies);  // the manager owns both
        manager.setCache(new NoCache);
    }
};

Manager& manager() {
    static Manager* m = new Manager;  // lives for the whole run, as its replies may
    return *m;
}

// `done` runs once, from the event loop, when the reply has finished or was cut short.
void startExchange(const ExchangeRequest& ask, std::function<void(const ExchangeResult&)> done) {
    Manager& m = manager();
    QUrl url = ask.url;
    const QString route = ask.viaProxy.isValid() ? m.proxies->route(url, ask.viaProxy) : QString();
    QNetworkRequest request(url);
    // A redirect never takes a request (nor its Authorization header) to another scheme, host
    // or port.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::SameOriginRedirectPolicy);
    for (const auto& [name, value] : ask.headers) request.setRawHeader(name, value);
    if (ask.jsonBody) {
        request.setHeader(QNetworkRequest::ContentTypeHeader,
                          QByteArrayLiteral("application/json"));
    } else if (!ask.bodyType.isEmpty()) {
        request.setHeader(QNetworkRequest::ContentTypeHeader, ask.bodyType);
    }
    if (ask.http2Direct) {
        request.setAttribute(QNetworkRequest::Http2AllowedAttribute, true);
        request.setAttribute(QNetworkRequest::Http2DirectAttribute, true);
    }
    if (ask.viaDesktopProxy) m.proxies->followDesktop(ask.url);
    QNetworkReply* reply =
        m.manager.sendCustomRequest(request, ask.method, ask.jsonBody.value_or(ask.body));
    auto* guard = new ExchangeGuard(reply, ask.limits);
    QObject::connect(reply, &QNetworkReply::finished, reply, [reply, guard, done, route] {
        reply->deleteLater();
        if (!route.isEmpty()) manager().proxies->release(route);
        ExchangeResult result;
        const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        if (status.isValid()) result.status = status.toInt();
        result.body = guard->body();
        result.failed = reply->error() != QNetworkReply::NoError;
        result.cutShort = guard->breach() != ExchangeGuard::Breach::None;
        if (result.cutShort)
            result.why = guard->breachText();
        else if (result.failed)
            result.why = reply->errorString();
        done(result);
    });
}

bool g_held = false;
QList<std::function<void()>>& waiting() {
    static QList<std::function<void()>> w;
    return w;
}

}  // namespace

void Network::send(ExchangeRequest request, QObject* context,
                   std::function<void(const ExchangeResult&)> done) {
    QPointer<QObject> guard(context);
    whenReleased([request = std::move(request), guard, hadContext = context != nullptr,
                  done = std::move(done)]() mutable {
        if (hadContext && !guard) return;
        ++g_started;
        ++g_open;
        startExchange(request, [guard, hadContext, done](const ExchangeResult& result) {
            --g_open;
            if (hadContext && !guard) return;
            done(result);
        });
    });
}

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

int Network::openExchanges() {
    return g_open;
}

ExchangeLimits Network::defaultLimits() {
    return limits();
}

void Network::setDefaultLimits(const ExchangeLimits& l) {
    limits() = l;
}
