/*
 * Fetches SVG icons and shares each result among the callers that asked for it. An address moves
 * from m_waiting, where callers queue while its fetch runs, to m_done, which answers later callers
 * directly. Refused addresses and failed fetches end in finish as well, stored as an empty array,
 * so they are not tried again until clear.
 */
#include "pages/renewal/method_icon_cache.h"

#include <QSvgRenderer>
#include <QTimer>
#include <QUrl>

#include "base/debug_log.h"
#include "net/network.h"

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
    // Must be read before the next line, whose operator[] creates the entry. The first caller sees
    // false and starts the fetch; a second one sees true and just joins the queue.
    const bool inFlight = m_waiting.contains(address);
    m_waiting[address].append({QPointer<QObject>(context), std::move(ready)});
    if (!inFlight) start(address);
}

void MethodIconCache::finish(const QString& address, const QByteArray& svg) {
    m_done.insert(address, svg);
    // The result is stored and the queue removed before the callbacks run, so one that calls fetch
    // again for this address is answered at once and does not touch the list being walked.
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

    // Straight to the host, under this cache's own bounds: at most m_maxBytes, within
    // m_timeoutMs for the whole fetch.
    ExchangeRequest request;
    request.url = url;
    request.limits.connectTimeoutMs = m_timeoutMs;
    request.limits.receiveTimeoutMs = m_timeoutMs;
    request.limits.deadlineMs = m_timeoutMs;
    request.limits.maxBodyBytes = m_maxBytes;
    Network::send(std::move(request), this, [this, address](const ExchangeResult& r) {
        if (r.cutShort || r.failed || !r.isStatus(200, 200)) {
            VLOG() << "payment icon fetch failed, status" << r.status.value_or(0);
            finish(address, {});
            return;
        }
        // Only a picture that parses as SVG is ever drawn.
        QSvgRenderer renderer(r.body);
        finish(address, renderer.isValid() ? r.body : QByteArray());
    });
}
