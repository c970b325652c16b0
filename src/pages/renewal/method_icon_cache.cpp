#include "pages/renewal/method_icon_cache.h"

#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSvgRenderer>
#include <QTimer>
#include <QUrl>
#include <memory>

#include "http/network.h"
#include "util/debug_log.h"

MethodIconCache& MethodIconCache::instance() {
    static MethodIconCache* cache = new MethodIconCache;  // lives for the whole run
    return *cache;
}

void MethodIconCache::setLimits(qint64 maxBytes, int timeoutMs) {
    m_maxBytes = maxBytes;
    m_timeoutMs = timeoutMs;
}

void MethodIconCache::clear() {
    m_done.clear();
    m_waiting.clear();
    m_started = 0;
}

void MethodIconCache::fetch(const QString& address, QObject* context, Ready ready) {
    if (m_done.contains(address)) {
        ready(m_done.value(address));
        return;
    }
    const bool inFlight = m_waiting.contains(address);
    m_waiting[address].append({QPointer<QObject>(context), std::move(ready)});
    if (!inFlight) start(address);
}

void MethodIconCache::finish(const QString& address, const QByteArray& svg) {
    m_done.insert(address, svg);
    const QList<Waiter> waiters = m_waiting.take(address);
    for (const Waiter& w : waiters) {
        if (w.context) w.ready(svg);
    }
}

void MethodIconCache::start(const QString& address) {
    const QUrl url(address, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || url.host().isEmpty() ||
        (scheme != QLatin1String("http") && scheme != QLatin1String("https"))) {
        VLOG() << "payment icon refused: not a web address";
        // Answer after the caller has returned, as a fetch would.
        QTimer::singleShot(0, this, [this, address] { finish(address, {}); });
        return;
    }
    ++m_started;

    // The program's manager reaches every host but the network check's directly.
    QNetworkAccessManager& manager = Network::manager();
    QNetworkRequest request(url);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::SameOriginRedirectPolicy);
    QNetworkReply* reply = manager.get(request);

    auto body = std::make_shared<QByteArray>();
    auto failed = std::make_shared<bool>(false);
    const qint64 cap = m_maxBytes;
    auto* deadline = new QTimer(reply);
    deadline->setSingleShot(true);
    connect(deadline, &QTimer::timeout, reply, [reply, failed] {
        *failed = true;
        reply->abort();
    });
    deadline->start(m_timeoutMs);
    connect(reply, &QNetworkReply::metaDataChanged, reply, [reply, failed, cap] {
        const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
        if (length.isValid() && length.toLongLong() > cap) {
            *failed = true;
            reply->abort();
        }
    });
    connect(reply, &QNetworkReply::readyRead, reply, [reply, body, failed, cap] {
        if (*failed || !reply->isOpen()) return;
        // Never holds more than one byte past the cap.
        body->append(reply->read(cap + 1 - body->size()));
        if (body->size() > cap) {
            *failed = true;
            reply->abort();
        }
    });
    QPointer<MethodIconCache> self(this);
    connect(reply, &QNetworkReply::finished, reply, [self, reply, body, failed, address, cap] {
        reply->deleteLater();
        if (!self) return;
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        if (*failed || reply->error() != QNetworkReply::NoError || status != 200 ||
            !reply->isOpen()) {
            VLOG() << "payment icon fetch failed, status" << status;
            self->finish(address, {});
            return;
        }
        body->append(reply->read(cap + 1 - body->size()));
        if (body->size() > cap) {
            self->finish(address, {});
            return;
        }
        // Only a picture that parses as SVG is ever drawn.
        QSvgRenderer renderer(*body);
        self->finish(address, renderer.isValid() ? *body : QByteArray());
    });
}
