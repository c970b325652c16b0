#pragma once

#include <QDBusConnection>

#include "platform/tray_host.h"

class XEmbedTraySelection;

// The Linux tray, as Qt's tray icon finds it: with a StatusNotifierWatcher on the session bus
// the icon goes over D-Bus and shows once a StatusNotifierHost has registered with it; without
// one, on X11, the icon docks in the tray that owns the XEmbed selection.
class LinuxTrayHost final : public TrayHost {
    Q_OBJECT
  public:
    // Watches `bus` for the StatusNotifier watcher and, with `x11`, the display for the XEmbed
    // tray.
    LinuxTrayHost(const QDBusConnection& bus, bool x11, QObject* parent = nullptr);
    bool available() const override { return m_available; }

  private slots:
    void readWatcher();

  private:
    // Reads whether the watcher is there and has a host; `wait` for the answer, or take it
    // when it comes.
    void read(bool wait);
    void update();

    QDBusConnection m_bus;
    XEmbedTraySelection* m_xembed = nullptr;
    bool m_watcher = false;
    bool m_sniHost = false;
    bool m_available = false;
    quint64 m_reading = 0;  // the watcher's latest reading; older answers are dropped
};
