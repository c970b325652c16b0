#pragma once

#include <QObject>
#include <QPointer>
#include <QString>

#include "connection/connection_controller.h"

class HomeState;
class QTimer;

// What the desktop is told while the window may well be hidden: the connection dropped by
// itself, it is back (or could not be restored), and the subscription ends within three days,
// that at most once a local day. Each kind has its switch in the settings (on when unset).
class DesktopNotices : public QObject {
    Q_OBJECT
  public:
    // Notices of one tag take each other's place: the connection's story shows as one notice.
    static QString connectionTag() { return QStringLiteral("connection"); }
    static QString expiryTag() { return QStringLiteral("expiry"); }

    // Hears `controller` from now on; `home` gives the line's name and the subscription's end.
    DesktopNotices(ConnectionController& controller, HomeState* home, QObject* parent = nullptr);

    // Once start-up is done: the subscription's end is looked at now, and again whenever the
    // home screen's notice may have changed and when the next local day begins.
    void start();
    void checkExpiry();

  private:
    void onRecovery(ConnectionController::Recovery what);

    QPointer<HomeState> m_home;
    QTimer* m_nextDay = nullptr;
    bool m_started = false;
};
