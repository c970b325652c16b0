/*
 * Gathers several ways of making icons behind one set of functions. Named, home and line icons are
 * forwarded to their own modules, with the arguments reordered where those differ. The back arrow
 * and the eye are painted here into fixed bitmaps at three densities, whereas fromSvg() gives
 * PaintedIconEngine a callback that draws from a parsed SVG. The app and tray icons and the font's
 * load result are kept in function-local statics, so each is worked out on first use and then
 * reused.
 */
#include "ui/icons.h"

#include <QFontDatabase>
#include <QPainter>
#include <QPolygonF>
#include <QSvgRenderer>
#include <memory>

#include "ui/painted_icon_engine.h"
#include "ui/svg_icon.h"

namespace Icons {

namespace {

QPixmap render(QSvgRenderer& svg, int size, qreal dpr) {
    QPixmap pm(QSize(size, size) * dpr);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    svg.render(&p);
    p.end();
    // Set only after painting, so the SVG is drawn across the full pixel area; from here on, a
    // painter opened on the pixmap works in logical units.
    pm.setDevicePixelRatio(dpr);
    return pm;
}

}  // namespace

QIcon icon(const QString& name, const QColor& color, int size) {
    return SvgIcon::icon(name, color, size);
}

QPixmap pixmap(const QString& name, const QColor& color, int size, qreal dpr) {
    return SvgIcon::pixmap(name, color, size, dpr);
}

QIcon icon(Home kind, const QColor& color, int size) {
    return HomeIcons::icon(kind, size, color);
}

QPixmap pixmap(Home kind, const QColor& color, int size, qreal dpr) {
    return HomeIcons::pixmap(kind, size, color, dpr);
}

void paint(QPainter& p, Home kind, const QRectF& box, const QColor& color) {
    HomeIcons::paint(p, kind, box, color);
}

QIcon icon(Line kind, const QColor& color, int size) {
    return LineIcons::icon(kind, color, size);
}

QIcon backArrow(const QColor& color) {
    // Drawn at every scale so it stays crisp on high-density screens.
    static const QPolygonF arrow({{20, 11},
                                  {7.83, 11},
                                  {13.42, 5.41},
                                  {12, 4},
                                  {4, 12},
                                  {12, 20},
                                  {13.41, 18.59},
                                  {7.83, 13},
                                  {20, 13}});
    QIcon icon;
    // Gives bitmaps of 24, 48 and 72 pixels. The ratio is set before painting, so the same 24-unit
    // polygon fits all three.
    for (int scale : {1, 2, 3}) {
        QPixmap pm(24 * scale, 24 * scale);
        pm.setDevicePixelRatio(scale);
        pm.fill(Qt::transparent);
        QPainter p(&pm);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(color);
        p.drawPolygon(arrow);
        p.end();
        icon.addPixmap(pm);
    }
    return icon;
}

QIcon eye(bool crossedOut) {
    QSvgRenderer svg(QStringLiteral(":/assets/images/eye_visible.svg"));
    QIcon icon;
    for (qreal dpr : {1.0, 2.0, 3.0}) {
        QPixmap pm = render(svg, 24, dpr);
        if (crossedOut) {
            // Cut a clear channel through the eye, then draw the bar in it, so the bar reads
            // on any background.
            QPainter p(&pm);
            p.setRenderHint(QPainter::Antialiasing);
            // Clear mode erases pixels whatever the pen's colour. The 4.4 wide channel under a 1.9
            // wide bar leaves a 1.25 unit gap on each side.
            p.setCompositionMode(QPainter::CompositionMode_Clear);
            p.setPen(QPen(Qt::transparent, 4.4, Qt::SolidLine, Qt::RoundCap));
            p.drawLine(QPointF(3.5, 3.5), QPointF(20.5, 20.5));
            // Back to normal blending, or the bar would erase too instead of being drawn.
            p.setCompositionMode(QPainter::CompositionMode_SourceOver);
            p.setPen(QPen(Qt::white, 1.9, Qt::SolidLine, Qt::RoundCap));
            p.drawLine(QPointF(3.5, 3.5), QPointF(20.5, 20.5));
        }
        icon.addPixmap(pm);
    }
    return icon;
}

QIcon app() {
    static const QIcon icon =
        fromSvg(QStringLiteral(":/assets/images/tray.svg"), {16, 22, 24, 32, 48, 64, 128});
    return icon;
}

QIcon tray(TrayPicture picture) {
    static const QList<int> sizes{16, 22, 24, 32, 48, 64};
    switch (picture) {
        case TrayPicture::Connected: {
            static const QIcon icon =
                fromSvg(QStringLiteral(":/assets/images/tray_connected.svg"), sizes);
            return icon;
        }
        case TrayPicture::Changing: {
            static const QIcon icon =
                fromSvg(QStringLiteral(":/assets/images/tray_connecting.svg"), sizes);
            return icon;
        }
        // Leaves the switch for the shared return below, which also serves a value matching no
        // case.
        case TrayPicture::Disconnected:
            break;
    }
    static const QIcon icon =
        fromSvg(QStringLiteral(":/assets/images/tray_disconnected.svg"), sizes);
    return icon;
}

QIcon fromSvg(const QString& resourcePath, const QList<int>& sizes) {
    // The callback outlives this call, so it holds the parsed renderer through a shared pointer,
    // and copies of the callback share that one renderer.
    auto svg = std::make_shared<QSvgRenderer>(resourcePath);
    if (!svg->isValid()) return {};
    QList<QSize> squares;
    for (int size : sizes) squares << QSize(size, size);
    return PaintedIconEngine::icon(
        [svg](QPainter& p, const QSize& pixels) { svg->render(&p, QRectF(QPointF(0, 0), pixels)); },
        squares);
}

QPixmap fitted(const QByteArray& svg, int size, qreal dpr) {
    QPixmap pm(QSize(size, size) * dpr);
    // Set before the painter opens, so the square below is in logical units: size 40 at ratio 2 is
    // 80 pixels, and a 200 x 100 picture covers 40 x 20 units of it.
    pm.setDevicePixelRatio(dpr);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    QSvgRenderer renderer(svg);
    renderer.setAspectRatioMode(Qt::KeepAspectRatio);
    renderer.render(&p, QRectF(0, 0, size, size));
    p.end();
    return pm;
}

bool loadFont() {
    // The static runs the lambda once and keeps its result, so a failed load is not tried again.
    // addApplicationFont returns -1 on failure, hence the test against 0.
    static const bool loaded = [] {
        if (QFontDatabase::families().contains(QStringLiteral("vantiro"))) return true;
        return QFontDatabase::addApplicationFont(QStringLiteral(":/assets/fonts/vantiro.ttf")) >= 0;
    }();
    return loaded;
}

QFont font() {
    // The result is not passed on: a QFont comes back even when loading failed, so a caller that
    // needs to know must ask loadFont().
    loadFont();
    QFont iconFont(QStringLiteral("vantiro"));
    iconFont.setStyleStrategy(QFont::NoFontMerging);
    return iconFont;
}

}  // namespace Icons
