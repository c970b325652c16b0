#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>

class QNetworkReply;
class QNetworkRequest;
class QTimer;

// The bounds every exchange of the program runs under: a server that stalls, trickles or sends
// without end must not hold a call (and the overlay waiting on it) or memory for good.
struct ExchangeLimits {
    int connectTimeoutMs = 10000;
    int receiveTimeoutMs = 10000;  // from the request sent to the first byte of the answer
    int deadlineMs = 30000;        // the whole exchange, redirects included
    qint64 maxBodyBytes = 4 * 1024 * 1024;

    // Pictures fetched from the network are small; a larger answer is not one.
    static ExchangeLimits forIcons() {
        ExchangeLimits l;
        l.maxBodyBytes = 512 * 1024;
        return l;
    }
};

// Watches one reply (as its child) and aborts it past any limit; collects the body as it
// arrives so that no more than the cap is ever held. Read body() once the reply has finished.
class ExchangeGuard : public QObject {
    Q_OBJECT
  public:
    enum class Breach { None, TimedOut, TooLarge };

    ExchangeGuard(QNetworkReply* reply, const ExchangeLimits& limits);

    // Same-origin redirects only: a redirect never takes a request (nor its Authorization
    // header) to another scheme, host or port.
    static void prepare(QNetworkRequest& request);

    Breach breach() const { return m_breach; }
    // Why the exchange was cut short, for the debug log and the error message.
    QString breachText() const;
    // The whole body of a finished reply (what is still buffered included).
    QByteArray body();

  private:
    void take();
    void cut(Breach why);

    QNetworkReply* m_reply;
    ExchangeLimits m_limits;
    QTimer* m_phase;
    QByteArray m_body;
    Breach m_breach = Breach::None;
};
