#pragma once

#include <QObject>

struct xcb_connection_t;
class QSocketNotifier;

// The X11 system tray's selection, _NET_SYSTEM_TRAY_S<screen>: a tray host owns it while it
// runs. Watched on a connection of its own (XFixes reports every change of owner), because the
// toolkit's connection hands its events to nobody else.
class XEmbedTraySelection : public QObject {
    Q_OBJECT
  public:
    // Connects to the display the program runs on; owned() stays false when it cannot.
    explicit XEmbedTraySelection(QObject* parent = nullptr);
    ~XEmbedTraySelection() override;

    bool owned() const { return m_owned; }

  signals:
    void ownedChanged(bool owned);

  private:
    bool open();
    void drain();
    void close();

    xcb_connection_t* m_conn = nullptr;
    QSocketNotifier* m_notifier = nullptr;
    unsigned m_atom = 0;
    unsigned char m_notifyEvent = 0;
    bool m_owned = false;
};
