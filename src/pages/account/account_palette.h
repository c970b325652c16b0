#pragma once

#include <QColor>

// The Material accent colours of the account screen's icons and divider.
namespace AccountPalette {
inline QColor greenAccent() {
    return QColor(0x69, 0xF0, 0xAE);
}
inline QColor orangeAccent() {
    return QColor(0xFF, 0xAB, 0x40);
}
inline QColor pinkAccent() {
    return QColor(0xFF, 0x40, 0x81);
}
inline QColor blueAccent() {
    return QColor(0x44, 0x8A, 0xFF);
}
inline QColor cyan() {
    return QColor(0x00, 0xBC, 0xD4);
}
inline QColor limeAccent() {
    return QColor(0xEE, 0xFF, 0x41);
}
}  // namespace AccountPalette
