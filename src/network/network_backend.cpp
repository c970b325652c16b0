// The program's network stack, built as a module of its own and loaded on the first exchange
// (http/network.cpp), so that QtNetwork and its libraries stay out of the program's start.
// It links nothing of the program: everything crosses in the plain values of http/exchange.h.
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkProxyFactory>
#include <QNetworkReply>
#include <QNetworkRequest>

#include "http/exchange.h"
#include "network/exchange_guard.h"

namespace {

class DesktopProxy final : public QNetworkProxyFactory {
  public:
    QList<QNetworkProxy> queryProxy(const QNetworkProxyQuery& query) override {
        return systemProxyForQuery(query);
    }
};

class QtNetworkBackend final : public NetworkBackend {
  public:
    QtNetworkBackend() {
        m_direct.setProxy(QNetworkProxy(QNetworkProxy::NoProxy));
        m_desktop.setProxyFactory(new DesktopProxy);  // the manager owns it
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
        QNetworkAccessManager& manager = ask.viaDesktopProxy ? m_desktop : m_direct;
        QNetworkReply* reply =
            manager.sendCustomRequest(request, ask.method, ask.jsonBody.value_or(QByteArray()));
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
    QNetworkAccessManager m_direct;
    QNetworkAccessManager m_desktop;
};

}  // namespace

extern "C" Q_DECL_EXPORT NetworkBackend* vantiro_network_backend() {
    static QtNetworkBackend* backend = new QtNetworkBackend;  // lives for the whole run
    return backend;
}
