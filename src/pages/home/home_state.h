#pragma once

#include <QList>
#include <QObject>
#include <optional>

#include "connection/connection_controller.h"
#include "connection/latency_probe.h"
#include "http/model/payload_records.h"

class QTimer;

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
    // Disconnected with the traffic blocked by the kill switch: the notice offers Reconnect
    // (startVPN) and Disconnect (stopVPN, which disarms it).
    bool blockedByKillSwitch() const { return m_controller.blockedByKillSwitch(); }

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

    // Latency of the lines, measured while the line panel is open: each line's host and port
    // at most once a minute. Never while the tunnel may carry the machine's connections (its
    // core runs, or it is the mode of a connection under way): a figure then would be the
    // tunnel's, so none is shown.
    void setLinePanelOpen(bool open);
    bool latencyShown() const;
    std::optional<Latency> latency(const Line& line) const;
    const QHash<QString, Latency>& latencies() const { return m_latency->results(); }
    LatencyProbe& latencyProbe() { return *m_latency; }
    static LatencyTarget latencyTarget(const Line& line) { return {line.host, line.port}; }

    // The subscription's end (pref_api_user_expired_at) as the home screen tells it: nothing
    // until three days before, then that it ends soon, and after it that it has ended. Signed
    // out, nothing.
    enum class Expiry { None, EndsSoon, Ended };
    static constexpr qint64 kExpiryNoticeSecs = 3 * 24 * 3600;
    static Expiry expiryFor(bool signedIn, std::optional<qint64> expiredAt, qint64 nowSecs);
    Expiry expiry() const { return m_expiry; }
    std::optional<qint64> expiredAt() const { return m_expiredAt; }
    // Reads the stored end and the clock again; runs on sign-in, sign-out, a changed end and
    // when the notice is due to change.
    void updateExpiry();

  signals:
    void changed();
    void statusChanged(ConnectionController::Status status);
    // A latency figure came, or the figures were dropped or hidden.
    void latencyChanged();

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
    void measureLatency();

    ConnectionController& m_controller;
    QList<Line> m_lines;
    std::optional<QString> m_selectedLid;
    std::optional<QString> m_selectedName;
    QString m_mode = QStringLiteral("auto");
    Status m_status;
    std::optional<qint64> m_connectedSince;
    bool m_disposed = false;
    LatencyProbe* m_latency = nullptr;
    QTimer* m_latencyNews = nullptr;
    bool m_panelOpen = false;
    Expiry m_expiry = Expiry::None;
    std::optional<qint64> m_expiredAt;
    QTimer* m_expiryTimer = nullptr;
};
