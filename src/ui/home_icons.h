#pragma once

#include <QColor>
#include <QIcon>
#include <QPixmap>

class QPainter;
class QRectF;

// The small line icons of the home screen, drawn by code so they stay crisp at every scale
// and take any colour. Screens take them through Icons (widget/icons.h).
namespace HomeIcons {

enum class Kind {
    NetworkCheck,
    Pin,
    ArrowForward,
    Refresh,
    Power,
    SignalFull,
    SignalWeak,
    CheckCircle,
    EmptyBox,
    Download,  // the live status's rates
    Upload,
};

// Draws `kind` into `box` (any size; the artwork is designed on a 24 x 24 grid).
void paint(QPainter& p, Kind kind, const QRectF& box, const QColor& color);
// A square pixmap of `size` logical pixels at the given device pixel ratio.
QPixmap pixmap(Kind kind, int size, const QColor& color, qreal dpr = 1.0);
// An icon drawn at each size a screen asks for, when first asked.
QIcon icon(Kind kind, int size, const QColor& color);

}  // namespace HomeIcons
