#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>

#include "http/exchange.h"

class QNetworkReply;
class QTimer;

// Watches one reply (as its child) and aborts it past any limit; collects the body as it
// arrives so that no more than the cap is ever held. Read body() once the reply has finished.
class ExchangeGuard : public QObject {
    Q_OBJECT
  public:
    enum class Breach { None, TimedOut, TooLarge };

    ExchangeGuard(QNetworkReply* reply, const ExchangeLimits& limits);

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
