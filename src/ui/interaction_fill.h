#pragma once

#include <QAbstractButton>
#include <QColor>

// The light veil over a pressed, focused or hovered row; transparent at rest.
inline QColor interactionFill(const QAbstractButton& b) {
    if (b.isDown()) return QColor(255, 255, 255, 46);
    if (b.hasFocus()) return QColor(255, 255, 255, 31);
    if (b.underMouse()) return QColor(255, 255, 255, 20);
    return Qt::transparent;
}
