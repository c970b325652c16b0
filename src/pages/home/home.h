#pragma once

#include "pages/home/home_state.h"
#include "ui/page.h"

class ConnectButton;
class ExpiryNotice;
class KillSwitchNotice;
class HomeBackdrop;
class LinePanel;
class LineSelector;
class LiveStatus;
class TrafficProbe;
class QComboBox;
class QToolButton;
class QVBoxLayout;

// The home screen: the connect control with the connection status, the selected line, the
// connection-mode drop-down, the network check and the side panel of server lines. Everything
// it shows and does goes through the one connection controller.
class Home : public Page {
    Q_OBJECT
  public:
    // Shows `state` (not owned).
    explicit Home(HomeState* state, QWidget* parent = nullptr);
    // Makes a state of its own over the run's `controller`, which outlives the page.
    explicit Home(ConnectionController& controller, QWidget* parent = nullptr);
    ~Home() override;

    HomeState* state() const { return m_state; }

    ConnectButton* connectButton() const { return m_connect; }
    LiveStatus* liveStatus() const { return m_live; }
    LineSelector* lineSelector() const { return m_selector; }
    // The side panel of lines, made when first asked for (it opens on a click, never at start).
    LinePanel* linePanel();
    QComboBox* modeSelector() const { return m_mode; }
    QToolButton* networkCheckButton() const { return m_networkCheck; }
    // The notice of the subscription's end; made when there is first something to tell.
    ExpiryNotice* expiryNotice() const { return m_expiryNotice; }
    // The notice of traffic blocked by the kill switch; made when first needed.
    KillSwitchNotice* killSwitchNotice() const { return m_killSwitchNotice; }

    // Colour of the connect control and its glow for a status.
    static QColor statusColor(HomeState::Status status);
    static QString statusLabel(HomeState::Status status);

    // The backdrop picture for a window `windowHeight` high on a screen of the given pixel
    // ratio, as the build drew it (only for the window's starting size on 1x and 2x screens;
    // null otherwise) and drawn from the SVG. The page takes the first when there is one.
    static QImage prebuiltBackdropPicture(int windowHeight, qreal devicePixelRatio);
    static QImage drawnBackdropPicture(int windowHeight, qreal devicePixelRatio);

  signals:
    // The expiry notice's "Renewal": the frame shows its renewal page.
    void renewalRequested();

  protected:
    void retranslate() override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

  private:
    void buildTitleBar();
    void redraw();
    void redrawLatency();
    void onConnectTapped();
    void onSelectorTapped();
    void refreshLines();
    void runNetworkCheck();

    HomeState* m_state = nullptr;
    HomeBackdrop* m_backdrop = nullptr;
    LineSelector* m_selector = nullptr;
    ConnectButton* m_connect = nullptr;
    LiveStatus* m_live = nullptr;
    TrafficProbe* m_probe = nullptr;
    LinePanel* m_panel = nullptr;
    QVBoxLayout* m_column = nullptr;
    ExpiryNotice* m_expiryNotice = nullptr;
    KillSwitchNotice* m_killSwitchNotice = nullptr;
    QComboBox* m_mode = nullptr;
    QToolButton* m_networkCheck = nullptr;
    QWidget* m_titleActions = nullptr;
    QWidget* m_titleBalance = nullptr;
};
