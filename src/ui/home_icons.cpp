/*
 * Paints icons as vector shapes on a 24 x 24 design grid. The drawing is in paint(), which maps
 * that grid onto the caller's box and then runs the branch for the kind. pixmap() runs it once
 * into a transparent bitmap, while icon() hands PaintedIconEngine a callback that runs it for a
 * given pixel size. No state is kept between calls, and paint() restores the painter it was lent.
 */
#include "ui/home_icons.h"

#include <QPainter>
#include <QPainterPath>

#include "ui/painted_icon_engine.h"

namespace HomeIcons {

namespace {

QPen strokePen(const QColor& color, qreal width) {
    QPen pen(color, width);
    pen.setCapStyle(Qt::RoundCap);
    pen.setJoinStyle(Qt::RoundJoin);
    return pen;
}

void paintSignal(QPainter& p, int filledBars, const QColor& color) {
    // Four rising bars; unfilled bars stay as faint outlines so one bar still reads as signal.
    for (int i = 0; i < 4; ++i) {
        // Heights run 6, 11, 16, 21 and the tops 16, 11, 6, 1, so the bars share a baseline at y =
        // 22.
        const qreal h = 6 + i * 5;
        const QRectF bar(2 + i * 5.5, 22 - h, 3.6, h);
        if (i < filledBars) {
            p.setPen(Qt::NoPen);
            p.setBrush(color);
        } else {
            QColor faint = color;
            faint.setAlphaF(0.35);
            p.setPen(QPen(faint, 1.2));
            p.setBrush(Qt::NoBrush);
        }
        p.drawRoundedRect(bar, 1, 1);
    }
}

}  // namespace

void paint(QPainter& p, Kind kind, const QRectF& box, const QColor& color) {
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.translate(box.topLeft());
    // Translating first keeps the offset in the caller's units. A 48 x 48 box scales by 2, pen
    // widths included; a box that is not square stretches the artwork.
    p.scale(box.width() / 24.0, box.height() / 24.0);
    p.setBrush(Qt::NoBrush);
    switch (kind) {
        case Kind::NetworkCheck: {
            // A Wi-Fi fan with a dot: "is the network there?"
            p.setPen(strokePen(color, 2.2));
            // QPainter takes angles in sixteenths of a degree, counterclockwise from three
            // o'clock: 45 plus a span of 90 is the top quarter of the ring.
            p.drawArc(QRectF(2, 5, 20, 20), 45 * 16, 90 * 16);
            p.drawArc(QRectF(6, 9, 12, 12), 45 * 16, 90 * 16);
            p.setPen(Qt::NoPen);
            p.setBrush(color);
            p.drawEllipse(QPointF(12, 18), 2.2, 2.2);
            break;
        }
        case Kind::Pin: {
            QPainterPath pin;
            pin.moveTo(12, 22);
            pin.cubicTo(7, 16, 5, 12.5, 5, 9.5);
            // Starts at (5, 9.5), where the curve before it ends, and sweeps clockwise over the
            // top to (19, 9.5), so the outline has no extra joining line.
            pin.arcTo(QRectF(5, 2.5, 14, 14), 180, -180);
            pin.cubicTo(19, 12.5, 17, 16, 12, 22);
            pin.addEllipse(QPointF(12, 9.5), 2.6, 2.6);
            // Odd-even filling leaves the inner circle as a hole through which the background
            // shows.
            pin.setFillRule(Qt::OddEvenFill);
            p.setPen(Qt::NoPen);
            p.setBrush(color);
            p.drawPath(pin);
            break;
        }
        case Kind::ArrowForward:
            p.setPen(strokePen(color, 2.4));
            p.drawPolyline(QPolygonF({{9, 5}, {16, 12}, {9, 19}}));
            break;
        case Kind::Refresh: {
            p.setPen(strokePen(color, 2.2));
            p.drawArc(QRectF(4.5, 4.5, 15, 15), 60 * 16, 290 * 16);
            p.setPen(Qt::NoPen);
            p.setBrush(color);
            p.drawPolygon(QPolygonF({{13, 2.5}, {19.5, 4}, {15, 9}}));
            break;
        }
        case Kind::Power:
            p.setPen(strokePen(color, 2.4));
            // Clockwise from 55 degrees by 290 ends at 125, leaving a 70 degree gap around the top
            // for the bar.
            p.drawArc(QRectF(4, 5, 16, 16), 55 * 16, -290 * 16);
            p.drawLine(QPointF(12, 2.5), QPointF(12, 12));
            break;
        case Kind::SignalFull:
            paintSignal(p, 4, color);
            break;
        case Kind::SignalWeak:
            paintSignal(p, 1, color);
            break;
        case Kind::CheckCircle:
            p.setPen(Qt::NoPen);
            p.setBrush(color);
            p.drawEllipse(QRectF(2, 2, 20, 20));
            p.setPen(strokePen(Qt::white, 2.6));
            p.drawPolyline(QPolygonF({{7, 12.5}, {10.5, 16}, {17, 8.5}}));
            break;
        case Kind::EmptyBox:
            p.setPen(QPen(color, 2));
            p.drawRoundedRect(QRectF(4, 4, 16, 16), 2, 2);
            break;
        case Kind::Download:
        case Kind::Upload: {
            // An arrow down (up), drawn pointing down and turned for up.
            if (kind == Kind::Upload) {
                // Turns about the grid's centre, so the tip at (12, 20) lands on (12, 4). The
                // restore() below undoes it.
                p.translate(12, 12);
                p.rotate(180);
                p.translate(-12, -12);
            }
            p.setPen(strokePen(color, 2.6));
            p.drawLine(QPointF(12, 4), QPointF(12, 19.5));
            p.drawPolyline(QPolygonF({{5.5, 13.5}, {12, 20}, {18.5, 13.5}}));
            break;
        }
    }
    p.restore();
}

QPixmap pixmap(Kind kind, int size, const QColor& color, qreal dpr) {
    QPixmap pm(qRound(size * dpr), qRound(size * dpr));
    // Must precede the painter, so that paint() can work in logical units: size 24 at ratio 1.5 is
    // 36 pixels wide but still 24 units.
    pm.setDevicePixelRatio(dpr);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    paint(p, kind, QRectF(0, 0, size, size), color);
    return pm;
}

QIcon icon(Kind kind, int size, const QColor& color) {
    return PaintedIconEngine::icon(
        [kind, size, color](QPainter& p, const QSize& pixels) {
            p.scale(pixels.width() / qreal(size), pixels.height() / qreal(size));
            paint(p, kind, QRectF(0, 0, size, size), color);
        },
        {QSize(size, size)});
}

}  // namespace HomeIcons
