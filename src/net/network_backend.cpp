// The program's network stack, built as a module of its own and loaded on the first exchange
// (http/network.cpp), so that QtNetwork and its libraries stay out of the program's start.
// It links nothing of the program: everything crosses in the plain values of http/exchange.h.
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkProxyFactory>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSet>
#include <QUrl>

#include "net/exchange.h"
#include "net/exchange_guard.h"

namespace {

// Straight to every host, except the addresses of requests marked viaDesktopProxy (the network
// check), which go the way the desktop's proxy setting says. One manager serves both, so the
// program keeps one connection pool and one HTTP thread.
class ProxyChoice final : public QNetworkProxyFactory {
  public:
    void followDesktop(const QUrl& url) { m_desktop.insert(url); }
    QList<QNetworkProxy> queryProxy(const QNetworkProxyQuery& query) override {
        if (m_desktop.contains(query.url())) return systemProxyForQuery(query);
        return {QNetworkProxy(QNetworkProxy::NoProxy)};
    }

  private:
    QSet<QUrl> m_desktop;
};

class QtNetworkBackend final : public NetworkBackend {
  public:
    QtNetworkBackend() : m_proxies(new ProxyChoice) {
        m_manager.setProxyFactory(m_proxies);  // the manager owns it
    }

    void start(const ExchangeRequest& ask,
               std::function<void(const ExchangeResult&)> done) override {
        QNetworkRequest request(ask.url);
        request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                             QNetworkRequest::SameOriginRedirectPolicy);
        for (const auto& [name, value] : ask.headers) request.setRawHeader(name, value);
        if (ask.jsonBody) {
            request.setHeader(QNetworkRequest::ContentTypeHeader,
                              QByteArrayLiteral("application/json"));
        }
        if (ask.viaDesktopProxy) m_proxies->followDesktop(ask.url);
        QNetworkReply* reply =
            m_manager.sendCustomRequest(request, ask.method, ask.jsonBody.value_or(QByteArray()));
        auto* guard = new ExchangeGuard(reply, ask.limits);
        QObject::connect(reply, &QNetworkReply::finished, reply, [reply, guard, done] {
            reply->deleteLater();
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

  private:
    QNetworkAccessManager m_manager;
    ProxyChoice* m_proxies;
};

}  // namespace

extern "C" Q_DECL_EXPORT NetworkBackend* vantiro_network_backend() {
    static QtNetworkBackend* backend = new QtNetworkBackend;  // lives for the whole run
    return backend;
}
