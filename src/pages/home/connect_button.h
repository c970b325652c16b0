#pragma once

#include <QAbstractButton>
#include <QColor>

class QSequentialAnimationGroup;
class QVariantAnimation;

// The round connect control: a 150 x 150 disc in the status colour with a power sign and the
// status label, inside a glow of two expanding rings that pulses only on request. The widget
// itself is 200 x 200, the glow's full extent; only the disc takes clicks.
class ConnectButton : public QAbstractButton {
    Q_OBJECT
  public:
    static constexpr int kDiameter = 150;
    static constexpr int kGlowRadius = 100;
    static constexpr int kPulseMs = 2000;
    static constexpr int kPulsePauseMs = 100;

    explicit ConnectButton(QWidget* parent = nullptr);
    ~ConnectButton() override;

    // The label is also the control's accessible name. The pulse animation runs only while
    // `pulsing` is true; otherwise nothing ticks.
    void setAppearance(const QColor& color, const QString& label, bool pulsing);

    QColor color() const { return m_color; }
    bool isPulsing() const;
    // Position within one pulse, 0..1 (tests and benchmarks step it directly).
    qreal phase() const { return m_phase; }
    void setPhase(qreal phase);

    QSize sizeHint() const override;

  protected:
    void paintEvent(QPaintEvent* event) override;
    bool hitButton(const QPoint& pos) const override;

  private:
    void paintGlow(QPainter& p, const QPointF& centre) const;

    QColor m_color;
    qreal m_phase = 0;
    QSequentialAnimationGroup* m_pulse = nullptr;
    QVariantAnimation* m_ring = nullptr;
};
