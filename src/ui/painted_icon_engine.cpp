/*
 * An icon engine that calls a paint function on demand and keeps the resulting pixmaps. paint()
 * converts its rectangle to device pixels and goes through pixmap(), which answers from the cache
 * or draws, greys out if disabled, and stores.
 */
#include "ui/painted_icon_engine.h"

#include <QApplication>
#include <QPainter>
#include <QStyle>
#include <QStyleOption>

QIcon PaintedIconEngine::icon(Paint paint, QList<QSize> sizes) {
    return QIcon(new PaintedIconEngine(std::move(paint), std::move(sizes)));
}

PaintedIconEngine::PaintedIconEngine(Paint paint, QList<QSize> sizes)
    : m_paint(std::move(paint)), m_sizes(std::move(sizes)) {}

QPixmap PaintedIconEngine::pixmap(const QSize& size, QIcon::Mode mode, QIcon::State) {
    if (size.isEmpty()) return {};
    const bool disabled = mode == QIcon::Disabled;
    // Width in the upper 32 bits, height shifted up by one, the disabled flag in bit 0: 24 x 24
    // gives a lower half of 48, or 49 when disabled. Other modes and the on/off state share one
    // entry.
    const quint64 key = (quint64(size.width()) << 32) | (quint64(size.height()) << 1) | disabled;
    if (const auto it = m_cache.constFind(key); it != m_cache.constEnd()) return *it;
    QPixmap pm(size);
    pm.fill(Qt::transparent);
    {
        // The inner block ends the painter before the pixmap is used further.
        QPainter p(&pm);
        p.setRenderHint(QPainter::Antialiasing);
        m_paint(p, size);
    }
    // Greying needs a widget style, which exists only under a QApplication.
    if (disabled && qobject_cast<QApplication*>(QCoreApplication::instance())) {
        QStyleOption opt;
        opt.palette = QApplication::palette();
        pm = QApplication::style()->generatedIconPixmap(QIcon::Disabled, pm, &opt);
    }
    m_cache.insert(key, pm);
    return pm;
}

void PaintedIconEngine::paint(QPainter* painter, const QRect& rect, QIcon::Mode mode,
                              QIcon::State state) {
    const qreal dpr = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
    // A 24 x 24 rectangle at ratio 1.5 asks for 36 x 36 pixels.
    QPixmap pm = pixmap((QSizeF(rect.size()) * dpr).toSize(), mode, state);
    pm.setDevicePixelRatio(dpr);
    painter->drawPixmap(rect.topLeft(), pm);
}

QList<QSize> PaintedIconEngine::availableSizes(QIcon::Mode, QIcon::State) {
    return m_sizes;
}

QIconEngine* PaintedIconEngine::clone() const {
    return new PaintedIconEngine(m_paint, m_sizes);
}
