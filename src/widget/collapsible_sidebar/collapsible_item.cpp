/*
 * Holds an entry icon as either a font glyph or a QIcon and paints both in one flat colour,
 * centred in a box. A non-zero glyph code decides which path paint() takes.
 */
#include "widget/collapsible_sidebar/collapsible_item.h"

#include <QPainter>
#include <QPixmap>

CollapsibleIcon CollapsibleIcon::fromIcon(const QIcon& icon) {
    CollapsibleIcon result;
    result.icon_ = icon;
    return result;
}

CollapsibleIcon CollapsibleIcon::fromGlyph(const QFont& font, char32_t code) {
    CollapsibleIcon result;
    result.font_ = font;
    result.code_ = code;
    return result;
}

void CollapsibleIcon::paint(QPainter* painter, const QRectF& box, const QColor& color) const {
    if (code_ != 0) {
        QFont font = font_;
        font.setPixelSize(qRound(box.height()));
        painter->save();
        painter->setFont(font);
        painter->setPen(color);
        painter->drawText(box, Qt::AlignCenter, QString::fromUcs4(&code_, 1));
        painter->restore();
        return;
    }
    if (icon_.isNull()) return;
    // Icons are drawn as a silhouette in the entry colour, like a font glyph would be.
    const qreal dpr = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
    const QSize size = box.size().toSize();
    // The pixmap can come back smaller than asked, so it is centred below by its real size.
    QPixmap tinted = icon_.pixmap(size, dpr);
    if (tinted.isNull()) return;
    {
        // SourceIn keeps the icon's alpha and replaces its colours. The block ends this painter
        // before the pixmap is drawn.
        QPainter tint(&tinted);
        tint.setCompositionMode(QPainter::CompositionMode_SourceIn);
        tint.fillRect(tinted.rect(), color);
    }
    const QSizeF drawn = tinted.deviceIndependentSize();
    painter->drawPixmap(
        QPointF(box.center().x() - drawn.width() / 2, box.center().y() - drawn.height() / 2),
        tinted);
}
