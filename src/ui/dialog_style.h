#pragma once

#include <QString>

class QFont;
class QHBoxLayout;
class QLabel;
class QPushButton;
class QVBoxLayout;
class QWidget;

// The look the in-window alerts share (the update offer, the authorization alert, the payment
// methods): plain text that wraps, and text buttons in a row at the trailing edge.
namespace DialogStyle {

// A text button in `color`: no frame, a light wash on hover, focus and press.
QString actionStyle(const QString& color);

// The widest a wrapped text asks to be.
inline constexpr int kTextWidth = 480;

// A wrapped plain-text line of the card, 24 px from its sides and 16 px above what follows,
// added to `layout`. It asks for its one-line width (up to kTextWidth), since wrapping labels
// would otherwise settle on the narrowest card.
QLabel* addText(QWidget* card, QVBoxLayout* layout, const QString& text, const QFont& font,
                const char* name);

// The row of actions under the text, pushed to the trailing edge, 8 px from the card's sides;
// the caller adds it to the card's layout once it holds its buttons.
QHBoxLayout* actionRow(int topMargin = 0);
// An action of `row` in the button font and `color`.
QPushButton* addAction(QWidget* card, QHBoxLayout* row, const QString& text, const QString& color,
                       const char* name);

}  // namespace DialogStyle
