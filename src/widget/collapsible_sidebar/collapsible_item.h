#pragma once

#include <QFont>
#include <QIcon>
#include <QList>
#include <QPainter>
#include <QString>
#include <functional>
#include <memory>

// One glyph of an icon font filling `box` (the font's pixel size is the box's height). The
// build draws the sidebar's glyph with this too (tools/svg_raster), so both draw alike.
inline void drawIconGlyph(QPainter& painter, QFont font, char32_t code, const QRectF& box,
                          const QColor& color) {
    font.setPixelSize(qRound(box.height()));
    painter.save();
    painter.setFont(font);
    painter.setPen(color);
    painter.drawText(box, Qt::AlignCenter, QString::fromUcs4(&code, 1));
    painter.restore();
}

// An entry icon: a QIcon or one glyph of an icon font, drawn as a silhouette in the entry colour.
class CollapsibleIcon {
  public:
    CollapsibleIcon() = default;
    static CollapsibleIcon fromIcon(const QIcon& icon);
    static CollapsibleIcon fromGlyph(const QFont& font, char32_t code);
    // A silhouette the build drew at `size` for 1x and 2x screens, white on clear, at
    // `resourcePattern` with %1 for the ratio (see PrebuiltPicture). Other sizes and ratios,
    // and a build without it, draw the icon `drawn` makes, made on first need.
    static CollapsibleIcon prebuilt(const QString& resourcePattern, const QSize& size,
                                    std::function<CollapsibleIcon()> drawn);

    bool isNull() const { return icon_.isNull() && code_ == 0 && prebuilt_.isEmpty(); }
    // Paints the icon centred in `box`, in `color`.
    void paint(QPainter* painter, const QRectF& box, const QColor& color) const;

  private:
    struct Drawn;

    QIcon icon_;
    QFont font_;
    char32_t code_ = 0;
    QString prebuilt_;
    QSize prebuiltSize_;
    std::shared_ptr<Drawn> drawn_;
};

// One navigation entry. The caller owns it and shares it with the sidebar, which writes
// `isSelected` when the user picks another entry.
struct CollapsibleItem {
    QString text;
    CollapsibleIcon icon;
    std::function<void()> onPressed;
    bool isSelected = false;
};

using CollapsibleItemPtr = std::shared_ptr<CollapsibleItem>;
using CollapsibleItemList = QList<CollapsibleItemPtr>;
