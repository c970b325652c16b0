#include "ui/svg_icon.h"

#include <QFile>
#include <QPainter>
#include <QSvgRenderer>

#include "base/debug_log.h"
#include "ui/painted_icon_engine.h"

namespace SvgIcon {

namespace {

// The set files carry no fill, so a fill on the root element colours every shape.
QByteArray tinted(const QString& name, const QColor& color) {
    QFile file(QStringLiteral(":/assets/images/icons/%1.svg").arg(name));
    if (!file.open(QIODevice::ReadOnly)) {
        VLOG() << "icon missing:" << name;
        return {};
    }
    QByteArray svg = file.readAll();
    const QByteArray fill = " fill=\"" + color.name(QColor::HexRgb).toLatin1() +
                            "\" fill-opacity=\"" + QByteArray::number(color.alphaF(), 'f', 3) +
                            "\"";
    const qsizetype at = svg.indexOf("<svg");
    if (at >= 0) svg.insert(at + 4, fill);
    return svg;
}

}  // namespace

QPixmap pixmap(const QString& name, const QColor& color, int size, qreal dpr) {
    QSvgRenderer renderer(tinted(name, color));
    if (!renderer.isValid()) return {};
    QPixmap pm(QSize(size, size) * dpr);
    pm.setDevicePixelRatio(dpr);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    renderer.render(&p, QRectF(0, 0, size, size));
    return pm;
}

QIcon icon(const QString& name, const QColor& color, int size) {
    const QByteArray svg = tinted(name, color);
    if (svg.isEmpty()) return {};
    // Drawn at the pixel size a view asks for, when it first asks: icons of pages not shown yet
    // cost nothing at start-up.
    return PaintedIconEngine::icon(
        [svg](QPainter& p, const QSize& pixels) {
            QSvgRenderer renderer(svg);
            renderer.render(&p, QRectF(QPointF(0, 0), QSizeF(pixels)));
        },
        {QSize(size, size)});
}

}  // namespace SvgIcon
