#include "pages/account/text_icon_row.h"

#include <QKeyEvent>
#include <QPainter>

#include "ui/icons.h"
#include "ui/interaction_fill.h"
#include "ui/svg_icon.h"

namespace {
constexpr int kIcon = 24;
}

TextIconRow::TextIconRow(const QString& iconName, int height, QWidget* parent)
    : QAbstractButton(parent), m_iconName(iconName), m_height(height) {
    setAttribute(Qt::WA_Hover);
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

QSize TextIconRow::sizeHint() const {
    return {fontMetrics().horizontalAdvance(text()) + 8 + kIcon, m_height};
}

QSize TextIconRow::minimumSizeHint() const {
    return {kIcon * 2, m_height};
}

void TextIconRow::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(interactionFill(*this));
    p.drawRoundedRect(QRectF(rect()), 4, 4);

    const QRect iconBox(width() - kIcon, (height() - kIcon) / 2, kIcon, kIcon);
    QPixmap icon = Icons::pixmap(m_iconName, Qt::white, kIcon, devicePixelRatioF());
    if (isChecked()) icon = icon.transformed(QTransform().rotate(180));
    icon.setDevicePixelRatio(devicePixelRatioF());
    p.drawPixmap(iconBox.topLeft(), icon);

    p.setPen(Qt::white);
    p.setFont(font());
    const QRect textBox(0, 0, width() - kIcon - 8, height());
    p.drawText(textBox, Qt::AlignVCenter | Qt::AlignLeft,
               fontMetrics().elidedText(text(), Qt::ElideRight, textBox.width()));
}

void TextIconRow::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        click();
        return;
    }
    QAbstractButton::keyPressEvent(event);
}
