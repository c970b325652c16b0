#include "connection/latency_probe.h"

#include <QElapsedTimer>
#include <QHostAddress>
#include <QNetworkProxy>
#include <QTcpSocket>
#include <QTimer>
#include <QUrl>
#include <cmath>

#include "platform/platform.h"

namespace {

// A TCP connect through QTcpSocket: name lookup runs in Qt's resolver, so nothing here waits.
// The time counted is the connect's own, from the end of the lookup to the connection.
class TcpLatencyDialer final : public LatencyDialer {
  public:
    QObject* dial(const QString& host, quint16 port, QObject* parent, Done done) override {
        auto* socket = new QTcpSocket(parent);
        // A line's figure is the direct path; a proxy would measure the proxy.
        socket->setProxy(QNetworkProxy::NoProxy);
        auto clock = std::make_shared<QElapsedTimer>();
        auto pending = std::make_shared<Done>(std::move(done));
        // Reported from the event loop: a loopback connect can complete inside connectToHost.
        const auto report = [socket, pending](std::optional<int> ms) {
            if (!*pending) return;
            Done d = std::move(*pending);
            *pending = nullptr;
            QTimer::singleShot(0, socket, [socket, d = std::move(d), ms] {
                socket->abort();
                d(ms);
            });
        };
        QObject::connect(socket, &QAbstractSocket::stateChanged, socket,
                         [clock](QAbstractSocket::SocketState state) {
                             if (state == QAbstractSocket::ConnectingState && !clock->isValid())
                                 clock->start();
                         });
        QObject::connect(socket, &QAbstractSocket::connected, socket, [clock, report] {
            const double ms = clock->isValid() ? clock->nsecsElapsed() / 1e6 : 0.0;
            report(qMax(1, int(std::ceil(ms))));
        });
        QObject::connect(socket, &QAbstractSocket::errorOccurred, socket,
                         [report] { report(std::nullopt); });
        socket->connectToHost(host, port);
        return socket;
    }
};

LatencyDialer* g_standard = nullptr;

bool validHostName(const QString& host) {
    QString ace = QString::fromLatin1(QUrl::toAce(host));
    if (ace.endsWith(QLatin1Char('.'))) ace.chop(1);
    if (ace.isEmpty() || ace.size() > 253) return false;
    const QStringList labels = ace.split(QLatin1Char('.'));
    for (const QString& label : labels) {
        if (label.isEmpty() || label.size() > 63) return false;
        if (label.startsWith(QLatin1Char('-')) || label.endsWith(QLatin1Char('-'))) return false;
        for (const QChar c : label) {
            const bool ok = (c >= QLatin1Char('a') && c <= QLatin1Char('z')) ||
                            (c >= QLatin1Char('A') && c <= QLatin1Char('Z')) ||
                            (c >= QLatin1Char('0') && c <= QLatin1Char('9')) ||
                            c == QLatin1Char('-');
            if (!ok) return false;
        }
    }
    // A numeric last label makes the resolver read the name as a short address ("1.2.3").
    bool numeric = true;
    for (const QChar c : labels.last()) numeric = numeric && c.isDigit();
    return !numeric;
}

}  // namespace

QString LatencyTarget::key() const {
    return host.value_or(QString()) + QLatin1Char('\n') +
           (port ? QString::number(*port) : QString());
}

LatencyDialer& LatencyDialer::tcp() {
    static TcpLatencyDialer dialer;
    return dialer;
}

LatencyDialer& LatencyDialer::standard() {
    return g_standard ? *g_standard : tcp();
}

void LatencyDialer::setStandard(LatencyDialer* dialer) {
    g_standard = dialer;
}

LatencyProbe::Check LatencyProbe::check(const LatencyTarget& target) {
    if (!target.host || target.host->isEmpty() || !target.port) return Check::None;
    if (*target.port < 1 || *target.port > 65535) return Check::Invalid;
    const QString& host = *target.host;
    QHostAddress address;
    if (address.setAddress(host)) {
        // Short forms ("1.2.3" is 1.2.0.3) are more likely a mistake than meant.
        if (address.protocol() == QAbstractSocket::IPv4Protocol && address.toString() != host)
            return Check::Invalid;
        // The any-address connects to this machine; the others are not one host.
        const bool single = !address.isNull() && address != QHostAddress::AnyIPv4 &&
                            address != QHostAddress::AnyIPv6 && !address.isMulticast() &&
                            !address.isBroadcast();
        return single ? Check::Valid : Check::Invalid;
    }
    return validHostName(host) ? Check::Valid : Check::Invalid;
}

LatencyProbe::LatencyProbe(QObject* parent) : QObject(parent) {}

int LatencyProbe::measure(const QList<LatencyTarget>& targets) {
    const qint64 now = Platform::clock().nowMs();
    int queued = 0;
    bool changedNow = false;
    for (const LatencyTarget& target : targets) {
        const Check c = check(target);
        if (c == Check::None) continue;
        const QString key = target.key();
        if (c == Check::Invalid) {
            if (const auto it = m_results.constFind(key);
                it == m_results.constEnd() || *it != Latency{}) {
                m_results.insert(key, Latency{});
                changedNow = true;
            }
            continue;
        }
        const auto taken = m_takenAt.constFind(key);
        // A clock set back counts as time gone by.
        if (taken != m_takenAt.constEnd() && now >= *taken && now - *taken < m_options.intervalMs)
            continue;
        m_takenAt.insert(key, now);
        m_queue.enqueue(target);
        ++queued;
    }
    if (changedNow) emit changed();
    pump();
    return queued;
}

void LatencyProbe::pump() {
    LatencyDialer& dialer = m_dialer ? *m_dialer : LatencyDialer::standard();
    while (!m_queue.isEmpty() && m_attempts.size() < qMax(1, m_options.maxParallel)) {
        const LatencyTarget target = m_queue.dequeue();
        const quint64 id = ++m_nextId;
        Attempt& attempt = m_attempts[id];
        attempt.key = target.key();
        attempt.timer = new QTimer(this);
        attempt.timer->setSingleShot(true);
        connect(attempt.timer, &QTimer::timeout, this,
                [this, id] { finish(id, std::nullopt, true); });
        attempt.timer->start(m_options.timeoutMs);
        QObject* handle = dialer.dial(*target.host, quint16(*target.port), this,
                                      [this, id](std::optional<int> ms) { finish(id, ms, false); });
        // A dialer that answered at once has already been finished.
        if (const auto it = m_attempts.find(id); it != m_attempts.end())
            it->handle = handle;
        else if (handle)
            handle->deleteLater();
    }
}

void LatencyProbe::finish(quint64 id, std::optional<int> ms, bool timedOut) {
    const auto it = m_attempts.find(id);
    if (it == m_attempts.end()) return;
    const Attempt attempt = *it;
    m_attempts.erase(it);
    delete attempt.timer;
    // One that timed out is aborted now; one that reported has ended, and may be reporting
    // from one of its own signals.
    if (timedOut)
        delete attempt.handle;
    else if (attempt.handle)
        attempt.handle->deleteLater();
    m_results.insert(attempt.key, ms ? Latency{Latency::Kind::Answered, *ms} : Latency{});
    emit changed();
    pump();
}

void LatencyProbe::reset() {
    const QHash<quint64, Attempt> attempts = std::exchange(m_attempts, {});
    for (const Attempt& a : attempts) {
        delete a.timer;
        delete a.handle;
    }
    m_queue.clear();
    m_takenAt.clear();
    const bool had = !m_results.isEmpty();
    m_results.clear();
    if (had) emit changed();
}

std::optional<Latency> LatencyProbe::result(const LatencyTarget& target) const {
    const auto it = m_results.constFind(target.key());
    if (it == m_results.constEnd()) return std::nullopt;
    return *it;
}
