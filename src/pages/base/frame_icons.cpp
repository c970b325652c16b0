#include "pages/base/frame_icons.h"

#include <QFile>
#include <QFontDatabase>
#include <QPainter>
#include <QPixmap>
#include <QSvgRenderer>
#include <memory>

#include "widget/collapsible_sidebar/collapsible_style.h"
#include "widget/painted_icon_engine.h"

namespace {

QPixmap render(QSvgRenderer& svg, int size, qreal dpr) {
    QPixmap pm(QSize(size, size) * dpr);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    svg.render(&p);
    p.end();
    pm.setDevicePixelRatio(dpr);
    return pm;
}

}  // namespace

QIcon FrameIcons::fromSvg(const QString& resourcePath, const QList<int>& sizes) {
    auto svg = std::make_shared<QSvgRenderer>(resourcePath);
    if (!svg->isValid()) return {};
    QList<QSize> squares;
    for (int size : sizes) squares << QSize(size, size);
    return PaintedIconEngine::icon(
        [svg](QPainter& p, const QSize& pixels) { svg->render(&p, QRectF(QPointF(0, 0), pixels)); },
        squares);
}

QIcon FrameIcons::appIcon() {
    static const QIcon icon =
        fromSvg(QStringLiteral(":/assets/images/tray.svg"), {16, 22, 24, 32, 48, 64, 128});
    return icon;
}

bool FrameIcons::loadIconFont() {
    static const bool loaded = [] {
        if (QFontDatabase::families().contains(QStringLiteral("vantiro"))) return true;
        return QFontDatabase::addApplicationFont(QStringLiteral(":/assets/fonts/vantiro.ttf")) >= 0;
    }();
    return loaded;
}

QList<CollapsibleIcon> FrameIcons::sidebarIcons() {
    loadIconFont();
    QFont iconFont(QStringLiteral("vantiro"));
    iconFont.setStyleStrategy(QFont::NoFontMerging);
    QList<CollapsibleIcon> icons{CollapsibleIcon::fromGlyph(iconFont, HOME_GLYPH)};
    for (const char* name : {"account", "renewal", "devices", "setting", "about"}) {
        const QString path =
            QStringLiteral(":/assets/images/sidebar_%1.svg").arg(QLatin1String(name));
        icons << CollapsibleIcon::fromIcon(fromSvg(path, {collapsible::kIconSize}));
    }
    return icons;
}

QIcon FrameIcons::eye(bool crossedOut) {
    QSvgRenderer svg(QStringLiteral(":/assets/images/eye_visible.svg"));
    QIcon icon;
    for (qreal dpr : {1.0, 2.0, 3.0}) {
        QPixmap pm = render(svg, 24, dpr);
        if (crossedOut) {
            // Cut a clear channel through the eye, then draw the bar in it, so the bar reads
            // on any background.
            QPainter p(&pm);
            p.setRenderHint(QPainter::Antialiasing);
            p.setCompositionMode(QPainter::CompositionMode_Clear);
            p.setPen(QPen(Qt::transparent, 4.4, Qt::SolidLine, Qt::RoundCap));
            p.drawLine(QPointF(3.5, 3.5), QPointF(20.5, 20.5));
            p.setCompositionMode(QPainter::CompositionMode_SourceOver);
            p.setPen(QPen(Qt::white, 1.9, Qt::SolidLine, Qt::RoundCap));
            p.drawLine(QPointF(3.5, 3.5), QPointF(20.5, 20.5));
        }
        icon.addPixmap(pm);
    }
    return icon;
}
