#pragma once

#include <QList>
#include <QObject>
#include <functional>
#include <optional>

#include "http/model/payload_records.h"

class CoreProcess;

// The connection controller: server lines, the selected line, the connection mode and the
// connection status; connects, disconnects and reconnects through the one core process.
class HomeState : public QObject {
    Q_OBJECT
public:
    enum Status { Connected = 0, Connecting = 1, Disconnected = 2, Disconnecting = 3 };
    Q_ENUM(Status)

    // Restores the mode, shows cached lines and asks for fresh ones, then listens for sign-in
    // and exit. `core` is not owned; nullptr makes a core process of its own.
    explicit HomeState(CoreProcess* core = nullptr, QObject* parent = nullptr);
    ~HomeState() override;

    const QList<Line>& lines() const { return m_lines; }
    const std::optional<QString>& selectedLid() const { return m_selectedLid; }
    const std::optional<QString>& selectedName() const { return m_selectedName; }
    const QString& mode() const { return m_mode; }
    Status status() const { return m_status; }
    CoreProcess& core() { return *m_core; }

    void initConnectionMode();
    void initLines();
    void selectLine(const QString& lid, const QString& name);
    void selectConnectionMode(const QString& mode);
    // Virtual so that screen tests can record which operation a control asked for.
    virtual void startVPN();
    virtual void stopVPN(std::function<void()> then = {});
    void restartVPN();

    // The page is going away: later answers no longer touch the view.
    void dispose() { m_disposed = true; }
    bool disposed() const { return m_disposed; }

    // For every way the program ends: ends the core at once and switches off a system proxy
    // that this run switched on. Synchronous, so it can run from aboutToQuit.
    void shutdownNow();

    // How the program ends after the tray's Exit (tests replace it).
    void setExitHandler(std::function<void(int)> exit) { m_exit = std::move(exit); }

signals:
    void changed();
    void statusChanged(HomeState::Status status);

protected:
    void setStatus(Status s);

private:
    void redraw();
    void exitApp();
    void onCoreExited();

    CoreProcess* m_core = nullptr;
    bool m_ownsCore = false;
    QList<Line> m_lines;
    QString m_linesDigest;
    std::optional<QString> m_selectedLid;
    std::optional<QString> m_selectedName;
    QString m_mode = QStringLiteral("auto");
    Status m_status = Disconnected;
    bool m_disposed = false;
    bool m_proxyMayBeOn = false;  // a system-proxy start happened with no successful stop since
    quint64 m_attempt = 0;  // identifies the connect whose answer may still change the status
    std::function<void(int)> m_exit;
};
