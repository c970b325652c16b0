/*
 * Holds one network reply to its time and size limits while gathering its body. A phase timer
 * covers connecting and then the wait for an answer, while a second timer bounds the whole
 * exchange from construction on. A breach goes through cut(), which records the reason and aborts
 * the reply; body() then gives nothing and breachText() explains why.
 */
#include "http/exchange_guard.h"

#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>

ExchangeGuard::ExchangeGuard(QNetworkReply* reply, const ExchangeLimits& limits)
    : QObject(reply), m_reply(reply), m_limits(limits), m_phase(new QTimer(this)) {
    // Connect phase, then the wait for the first byte, each with its own limit.
    m_phase->setSingleShot(true);
    connect(m_phase, &QTimer::timeout, this, [this] { cut(Breach::TimedOut); });
    m_phase->start(m_limits.connectTimeoutMs);
    // Starting a running timer restarts it, so the connect limit counts afresh from the moment the
    // socket starts connecting.
    connect(reply, &QNetworkReply::socketStartedConnecting, m_phase,
            [this] { m_phase->start(m_limits.connectTimeoutMs); });
    connect(reply, &QNetworkReply::requestSent, m_phase,
            [this] { m_phase->start(m_limits.receiveTimeoutMs); });
    connect(reply, &QNetworkReply::metaDataChanged, this, [this] {
        m_phase->stop();
        bool known = false;
        const qint64 length =
            m_reply->header(QNetworkRequest::ContentLengthHeader).toLongLong(&known);
        // A declared length over the cap ends the exchange without waiting for the bytes; with no
        // usable header `known` stays false and take() counts what arrives instead.
        if (known && length > m_limits.maxBodyBytes) cut(Breach::TooLarge);
    });
    connect(reply, &QNetworkReply::readyRead, this, [this] {
        m_phase->stop();
        take();
    });

    // Headers that arrive and then nothing, or a body that trickles, end here.
    auto* deadline = new QTimer(this);
    deadline->setSingleShot(true);
    connect(deadline, &QTimer::timeout, this, [this] { cut(Breach::TimedOut); });
    deadline->start(m_limits.deadlineMs);
    connect(reply, &QNetworkReply::finished, this, [this, deadline] {
        m_phase->stop();
        deadline->stop();
    });
}

void ExchangeGuard::take() {
    if (m_breach != Breach::None) return;
    m_body += m_reply->readAll();
    if (m_body.size() > m_limits.maxBodyBytes) cut(Breach::TooLarge);
}

void ExchangeGuard::cut(Breach why) {
    if (m_breach != Breach::None || m_reply->isFinished()) return;
    // Set before abort(), which makes the reply emit finished(): a handler running then must
    // already see the reason.
    m_breach = why;
    m_body.clear();
    m_body.squeeze();
    m_reply->abort();
}

QByteArray ExchangeGuard::body() {
    take();
    return m_breach == Breach::None ? m_body : QByteArray();
}

QString ExchangeGuard::breachText() const {
    switch (m_breach) {
        case Breach::TimedOut:
            return QStringLiteral("time-out: no complete answer within the limits");
        case Breach::TooLarge:
            return QStringLiteral("answer larger than %1 bytes").arg(m_limits.maxBodyBytes);
        case Breach::None:
            break;
    }
    return QString();
}
