#pragma once

#include <QWidget>

class QLabel;
class QPushButton;

// The home screen's notice that the kill switch blocks the traffic while no tunnel runs (a run
// that died left it, or the core ended), with Reconnect and Disconnect (which disarms it).
class KillSwitchNotice : public QWidget {
    Q_OBJECT
  public:
    static constexpr int kMaxWidth = 560;

    explicit KillSwitchNotice(QWidget* parent = nullptr);

    QLabel* label() const { return m_label; }
    QPushButton* reconnectButton() const { return m_reconnect; }
    QPushButton* disconnectButton() const { return m_disconnect; }

  signals:
    void reconnectRequested();
    void disconnectRequested();

  protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

  private:
    void retranslate();

    QLabel* m_label = nullptr;
    QPushButton* m_reconnect = nullptr;
    QPushButton* m_disconnect = nullptr;
};
