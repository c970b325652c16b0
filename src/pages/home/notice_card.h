#pragma once

#include <QColor>
#include <QList>
#include <QString>

class QHBoxLayout;
class QLabel;
class QWidget;

// What the home screen's notices share: a white wrapped text beside their buttons on a card
// tinted in the notice's accent colour.
namespace NoticeCard {

inline const QColor kAmber{0xFF, 0xC1, 0x07};
inline const QColor kRed{0xFF, 0x52, 0x52};

// The notice's text: white, plain, wrapping.
QLabel* makeLabel(QWidget* card, const QString& objectName);
// The text, then `buttons`, in one row filling `card`.
QHBoxLayout* makeRow(QWidget* card, QLabel* label, const QList<QWidget*>& buttons, int spacing);
// The card's rounded frame and tint, from its paint event.
void paint(QWidget* card, QColor accent);

}  // namespace NoticeCard
