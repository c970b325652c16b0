#include "widget/collapsible_sidebar/collapsible_item.h"

#include <QPainter>
#include <QPixmap>
#include <optional>

#include "ui/prebuilt_picture.h"

struct CollapsibleIcon::Drawn {
    std::function<CollapsibleIcon()> make;
    std::optional<CollapsibleIcon> icon;
};

namespace {

// `silhouette` (white on clear, any pixel ratio) in `color`, centred in `box`.
void paintTinted(QPainter* painter, QImage silhouette, const QRectF& box, const QColor& color) {
    {
        QPainter tint(&silhouette);
        tint.setCompositionMode(QPainter::CompositionMode_SourceIn);
        tint.fillRect(QRectF(QPointF(0, 0), silhouette.deviceIndependentSize()), color);
    }
    const QSizeF drawn = silhouette.deviceIndependentSize();
    painter->drawImage(
        QPointF(box.center().x() - drawn.width() / 2, box.center().y() - drawn.height() / 2),
        silhouette);
}

}  // namespace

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

CollapsibleIcon CollapsibleIcon::prebuilt(const QString& resourcePattern, const QSize& size,
                                          std::function<CollapsibleIcon()> drawn) {
    CollapsibleIcon result;
    result.prebuilt_ = resourcePattern;
    result.prebuiltSize_ = size;
    result.drawn_ = std::make_shared<Drawn>(Drawn{std::move(drawn), std::nullopt});
    return result;
}

void CollapsibleIcon::paint(QPainter* painter, const QRectF& box, const QColor& color) const {
    const qreal dpr = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
    if (!prebuilt_.isEmpty()) {
        // Parsing and drawing the SVGs and the icon font's first glyph were a tenth of the
        // window's first frame.
        if (box.size() == QSizeF(prebuiltSize_) && (dpr == 1.0 || dpr == 2.0)) {
            const QImage silhouette = PrebuiltPicture::load(prebuilt_.arg(int(dpr)), dpr);
            if (silhouette.size() == prebuiltSize_ * dpr) {
                paintTinted(painter, silhouette.copy(), box, color);
                return;
            }
        }
        if (!drawn_->icon) drawn_->icon = drawn_->make ? drawn_->make() : CollapsibleIcon();
        drawn_->icon->paint(painter, box, color);
        return;
    }
    if (code_ != 0) {
        drawIconGlyph(*painter, font_, code_, box, color);
        return;
    }
    if (icon_.isNull()) return;
    // Icons are drawn as a silhouette in the entry colour, like a font glyph would be.
    const QPixmap pixmap = icon_.pixmap(box.size().toSize(), dpr);
    if (pixmap.isNull()) return;
    paintTinted(painter, pixmap.toImage(), box, color);
}
