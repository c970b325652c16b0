#pragma once

#include <QList>
#include <QObject>
#include <optional>

#include "connection/connection_controller.h"
#include "http/model/payload_records.h"

// The home page's data: the server lines, the selected line and the connection mode, with the
// connection status of the run's connection controller, through which it connects,
// disconnects and reconnects.
class HomeState : public QObject {
    Q_OBJECT
  public:
    using Status = ConnectionController::Status;
    using enum ConnectionController::Status;

    // Restores the mode, shows cached lines and asks for fresh ones, then listens for sign-in.
    // Connects to what is selected here through `controller`, which outlives it.
    explicit HomeState(ConnectionController& controller, QObject* parent = nullptr);
    ~HomeState() override;

    const QList<Line>& lines() const { return m_lines; }
    const std::optional<QString>& selectedLid() const { return m_selectedLid; }
    const std::optional<QString>& selectedName() const { return m_selectedName; }
    const QString& mode() const { return m_mode; }
    // The controller's, as last announced.
    Status status() const { return m_status; }
    // When the status last became Connected (TrafficClock); none while it is not.
    std::optional<qint64> connectedSince() const { return m_connectedSince; }
    ConnectionController& controller() { return m_controller; }

    void initConnectionMode();
    void initLines();
    void selectLine(const QString& lid, const QString& name);
    void selectConnectionMode(const QString& mode);
    // Virtual so that screen tests can record which operation a control asked for.
    virtual void startVPN();
    virtual void stopVPN();
    virtual void restartVPN();

    // The page is going away: later answers no longer touch the view.
    void dispose() { m_disposed = true; }
    bool disposed() const { return m_disposed; }

    // The line-connect request for the selected line, mode and settings; none without a line.
    std::optional<LineConnect> connectRequest() const;

  signals:
    void changed();
    void statusChanged(ConnectionController::Status status);

  protected:
    // Shows `s` as the status (the controller's announcements call it; tests stage one).
    void setStatus(Status s);
    // Tests and the screenshot tool: a connection that has lasted a while.
    void setConnectedSince(qint64 ms) {
        m_connectedSince = ms;
        redraw();
    }

  private:
    void redraw();

    ConnectionController& m_controller;
    QList<Line> m_lines;
    std::optional<QString> m_selectedLid;
    std::optional<QString> m_selectedName;
    QString m_mode = QStringLiteral("auto");
    Status m_status;
    std::optional<qint64> m_connectedSince;
    bool m_disposed = false;
};
