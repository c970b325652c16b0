/*
 * Paints a fixed-size button by hand in layers that must keep their order: the picture clipped to
 * rounded corners, the interaction fill over it, and the label on top.
 */
#include "pages/renewal/renewal_button.h"

#include <QPainter>
#include <QPainterPath>
#include <QSvgRenderer>

#include "ui/interaction_fill.h"
#include "ui/theme.h"

RenewalButton::RenewalButton(QWidget* parent) : QPushButton(parent) {
    setObjectName(QStringLiteral("renewalButton"));
    setAttribute(Qt::WA_Hover);
    setFixedSize(kWidth, kHeight);
    setCursor(Qt::PointingHandCursor);
    const Theme theme = customDarkTheme();
    setFont(theme.font(theme.textTheme.button));
}

void RenewalButton::paintEvent(QPaintEvent*) {
    // Loaded on the first paint and kept for later ones.
    static QSvgRenderer picture(QStringLiteral(":/assets/images/button_light_bg.svg"));
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath clip;
    clip.addRoundedRect(QRectF(rect()), 15, 15);
    p.setClipPath(clip);
    QSizeF size = picture.defaultSize();
    if (size.isEmpty()) size = QSizeF(this->size());
    // Expanding fills the box without distortion: a 100 x 20 picture becomes 301 x 60.2, and once
    // centred about 10 px are clipped at the top and at the bottom.
    size.scale(QSizeF(this->size()), Qt::KeepAspectRatioByExpanding);
    QRectF at(QPointF(), size);
    at.moveCenter(QRectF(rect()).center());
    picture.render(&p, at);
    p.fillRect(rect(), interactionFill(*this));
    p.setPen(Qt::white);
    p.setFont(font());
    p.drawText(rect(), Qt::AlignCenter, text());
}
