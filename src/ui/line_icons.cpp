/*
 * Draws outline icons as strokes on a 24 x 24 grid. icon() wraps the work in a callback for
 * PaintedIconEngine, which scales the painter from the grid to the requested pixels, sets a round
 * pen without a fill, and then calls draw(). The shapes in draw() rely on that set-up and choose
 * no pen, brush or scale themselves.
 */
#include "ui/line_icons.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

#include "ui/painted_icon_engine.h"

namespace LineIcons {

namespace {

// Draws on a 24 x 24 grid.
void draw(QPainter& p, Kind kind) {
    switch (kind) {
        case Kind::Language:
            p.drawEllipse(QRectF(3, 3, 18, 18));
            // Same centre and height as the outer circle but only 8 wide, so it reads as a pair of
            // meridians.
            p.drawEllipse(QRectF(8, 3, 8, 18));
            p.drawLine(QPointF(3, 12), QPointF(21, 12));
            p.drawLine(QPointF(4.5, 7.5), QPointF(19.5, 7.5));
            p.drawLine(QPointF(4.5, 16.5), QPointF(19.5, 16.5));
            break;
        case Kind::Block:
            p.drawEllipse(QRectF(3, 3, 18, 18));
            // The ends lie on the circle: radius 9 at 45 degrees is about 6.4 from the centre, and
            // 12 - 6.4 = 5.6.
            p.drawLine(QPointF(5.6, 5.6), QPointF(18.4, 18.4));
            break;
        case Kind::Interface: {
            // Plug body, two prongs and the cable.
            p.drawRoundedRect(QRectF(6, 8, 12, 7), 2, 2);
            p.drawLine(QPointF(9, 3), QPointF(9, 8));
            p.drawLine(QPointF(15, 3), QPointF(15, 8));
            QPainterPath cable(QPointF(12, 15));
            // Leaves the plug's lower edge (8 + 7 = 15) straight down and arrives at (16, 21)
            // horizontally, because of where the control points sit.
            cable.cubicTo(QPointF(12, 19), QPointF(12, 21), QPointF(16, 21));
            p.drawPath(cable);
            break;
        }
        case Kind::Download:
            p.drawLine(QPointF(12, 3), QPointF(12, 15));
            p.drawPolyline(QPolygonF({{7, 10.5}, {12, 15.5}, {17, 10.5}}));
            p.drawPolyline(QPolygonF({{4, 16}, {4, 20}, {20, 20}, {20, 16}}));
            break;
        case Kind::WebPage:
            p.drawRoundedRect(QRectF(3, 4, 18, 16), 2, 2);
            p.drawLine(QPointF(3, 8.5), QPointF(21, 8.5));
            // A point takes the pen's width and round cap, so it shows as a dot 1.8 units across.
            p.drawPoint(QPointF(6, 6.3));
            p.drawPoint(QPointF(8.5, 6.3));
            break;
        case Kind::Log:
            p.drawRoundedRect(QRectF(5, 3, 14, 18), 2, 2);
            for (double y : {8.0, 12.0, 16.0}) p.drawLine(QPointF(8.5, y), QPointF(15.5, y));
            break;
        case Kind::Archive:
            p.drawRect(QRectF(3.5, 4, 17, 4.5));
            // Left open at the top, since the lid's lower edge (4 + 4.5 = 8.5) already closes the
            // box.
            p.drawPolyline(QPolygonF({{5, 8.5}, {5, 20}, {19, 20}, {19, 8.5}}));
            p.drawLine(QPointF(10, 12), QPointF(14, 12));
            break;
        case Kind::Power:
            // A ring open at the top, the bar through the gap.
            p.drawArc(QRectF(4, 4.5, 16, 16), 120 * 16, 300 * 16);
            p.drawLine(QPointF(12, 3), QPointF(12, 11));
            break;
        case Kind::Play:
            p.drawEllipse(QRectF(3, 3, 18, 18));
            p.drawPolygon(QPolygonF({{10, 8}, {16.5, 12}, {10, 16}}));
            break;
        case Kind::Bell: {
            QPainterPath bell(QPointF(7, 17));
            bell.lineTo(7, 11);
            bell.cubicTo(QPointF(7, 7.5), QPointF(9.2, 5.5), QPointF(12, 5.5));
            bell.cubicTo(QPointF(14.8, 5.5), QPointF(17, 7.5), QPointF(17, 11));
            bell.lineTo(17, 17);
            p.drawPath(bell);
            p.drawLine(QPointF(5, 17), QPointF(19, 17));
            p.drawLine(QPointF(12, 3.5), QPointF(12, 5.5));
            // The half from 180 to 360 degrees is the lower one, so the clapper hangs below the
            // rim.
            p.drawArc(QRectF(10, 17.5, 4, 3.5), 180 * 16, 180 * 16);
            break;
        }
        case Kind::ChevronRight:
            p.drawPolyline(QPolygonF({{9, 5}, {16, 12}, {9, 19}}));
            break;
    }
}

}  // namespace

QIcon icon(Kind kind, const QColor& color, int size) {
    return PaintedIconEngine::icon(
        [kind, color](QPainter& p, const QSize& pixels) {
            // Scaling applies to the pen as well: at 48 pixels the factor is 2 and the 1.8 stroke
            // becomes 3.6 pixels wide.
            p.scale(pixels.width() / 24.0, pixels.height() / 24.0);
            QPen pen(color, 1.8);
            pen.setCapStyle(Qt::RoundCap);
            pen.setJoinStyle(Qt::RoundJoin);
            p.setPen(pen);
            p.setBrush(Qt::NoBrush);
            draw(p, kind);
        },
        {QSize(size, size)});
}

}  // namespace LineIcons
