/*
 * Draws a round button by hand and animates a glow around it. setAppearance() is the entry point:
 * it stores colour and label and starts or stops an endless animation group, whose ring animation
 * feeds setPhase(), which asks for a repaint. paintEvent() then layers glow, shadow, disc, focus
 * ring, icon and label, each over the last.
 */
#include "pages/home/connect_button.h"

#include <QEasingCurve>
#include <QPainter>
#include <QPauseAnimation>
#include <QSequentialAnimationGroup>
#include <QVariantAnimation>

#include "ui/icons.h"
#include "ui/theme.h"

namespace {
constexpr int kIconSize = 50;
constexpr int kLabelGap = 10;
}  // namespace

ConnectButton::ConnectButton(QWidget* parent) : QAbstractButton(parent) {
    setObjectName(QStringLiteral("connectButton"));
    // Fixed at the full extent of the glow, so the rings are not clipped as they grow.
    setFixedSize(sizeHint());
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_NoSystemBackground);

    m_ring = new QVariantAnimation(this);
    m_ring->setStartValue(0.0);
    m_ring->setEndValue(1.0);
    m_ring->setDuration(kPulseMs);
    // Fast at first, then slowing: halfway through the 2000 ms the phase is already 0.875.
    m_ring->setEasingCurve(QEasingCurve::OutCubic);
    connect(m_ring, &QVariantAnimation::valueChanged, this,
            [this](const QVariant& v) { setPhase(v.toReal()); });
    m_pulse = new QSequentialAnimationGroup(this);
    m_pulse->addAnimation(m_ring);
    // The phase stays at 1 during the pause, where both rings have faded out, so a cycle of 2100
    // ms repeats without a visible jump.
    m_pulse->addPause(kPulsePauseMs);
    m_pulse->setLoopCount(-1);
}

ConnectButton::~ConnectButton() {
    // Stop before the children go, so no last tick reaches a half-destroyed widget.
    m_pulse->stop();
}

QSize ConnectButton::sizeHint() const {
    return {2 * kGlowRadius, 2 * kGlowRadius};
}

void ConnectButton::setAppearance(const QColor& color, const QString& label, bool pulsing) {
    m_color = color;
    setText(label);
    setAccessibleName(label);
    // Acts only on a change between pulsing and resting, so a new colour or label in mid-pulse
    // leaves the cycle where it is.
    if (pulsing && m_pulse->state() != QAbstractAnimation::Running) {
        m_pulse->start();
    } else if (!pulsing && m_pulse->state() != QAbstractAnimation::Stopped) {
        m_pulse->stop();
        m_phase = 0;
    }
    update();
}

bool ConnectButton::isPulsing() const {
    return m_pulse->state() == QAbstractAnimation::Running;
}

void ConnectButton::setPhase(qreal phase) {
    m_phase = phase;
    update();
}

// Measured from the centre (100, 100) with radius 75: a click at (160, 145) is exactly on the edge
// and counts, one at (160, 150) does not. The glow and the corners take no clicks.
bool ConnectButton::hitButton(const QPoint& pos) const {
    const QPointF d = QPointF(pos) - QRectF(rect()).center();
    return d.x() * d.x() + d.y() * d.y() <= (kDiameter / 2.0) * (kDiameter / 2.0);
}

void ConnectButton::paintGlow(QPainter& p, const QPointF& centre) const {
    constexpr qreal inner = kDiameter / 2.0;
    // 100 - 75 leaves 25 pixels for the rings; the still halo reaches 75 + 25 * 0.45 = 86.25.
    constexpr qreal spread = kGlowRadius - inner;
    p.setPen(Qt::NoPen);
    if (!isPulsing()) {
        // At rest the glow is a still halo, so the colour reads the same without motion.
        QColor halo = m_color;
        halo.setAlphaF(0.18);
        p.setBrush(halo);
        p.drawEllipse(centre, inner + spread * 0.45, inner + spread * 0.45);
        return;
    }
    // Two rings leave the disc one after the other and fade as they reach the full radius.
    for (qreal lag : {0.0, 0.35}) {
        // Stretches what is left of the pulse after the lag to 0..1. At phase 0.675 the second
        // ring has t = 0.5, so radius 87.5 and alpha 0.225; up to phase 0.35 it is skipped.
        const qreal t = qBound(0.0, (m_phase - lag) / (1.0 - lag), 1.0);
        if (t <= 0) continue;
        QColor ring = m_color;
        ring.setAlphaF(0.45 * (1.0 - t));
        p.setBrush(ring);
        const qreal r = inner + spread * t;
        p.drawEllipse(centre, r, r);
    }
}

void ConnectButton::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QPointF centre = QRectF(rect()).center();
    constexpr qreal r = kDiameter / 2.0;

    paintGlow(p, centre);

    // Elevation 2: a soft shadow just below the disc.
    p.setPen(Qt::NoPen);
    // Two dark discs, each slightly lower than the button, are covered by it except for a thin rim
    // at the bottom.
    p.setBrush(QColor(0, 0, 0, 40));
    p.drawEllipse(centre + QPointF(0, 2.5), r + 1, r + 1);
    p.setBrush(QColor(0, 0, 0, 50));
    p.drawEllipse(centre + QPointF(0, 1.5), r, r);

    QColor fill = m_color;
    if (isDown()) fill = fill.darker(115);
    p.setBrush(fill);
    p.drawEllipse(centre, r, r);
    if (hasFocus()) {
        p.setPen(QPen(QColor(255, 255, 255, 200), 2));
        p.setBrush(Qt::NoBrush);
        // Drawn inside the disc: at radius 72 the 2-pixel pen covers 71 to 73, so the ring
        // contrasts with the status colour and not with the glow.
        p.drawEllipse(centre, r - 3, r - 3);
    }

    const Theme theme = customDarkTheme();
    QFont font = theme.font(theme.textTheme.subtitle2);
    p.setFont(font);
    const QFontMetrics fm(font);
    // Icon, gap and label are centred as one block. With a font height of 20 the block is 80 high,
    // so the icon starts at y = 60 and the label at 120.
    const qreal block = kIconSize + kLabelGap + fm.height();
    const qreal top = centre.y() - block / 2;
    Icons::paint(p, Icons::Home::Power,
                 QRectF(centre.x() - kIconSize / 2.0, top, kIconSize, kIconSize), Qt::white);
    p.setPen(Qt::white);
    // Keeps 8 pixels free on either side, 134 in all; a longer label is cut with an ellipsis,
    // while the accessible name keeps the full text.
    const QRectF textBox(centre.x() - r + 8, top + kIconSize + kLabelGap, 2 * r - 16, fm.height());
    p.drawText(textBox, Qt::AlignCenter,
               fm.elidedText(text(), Qt::ElideRight, int(textBox.width())));
}
