#pragma once

#include <QFont>
#include <QIcon>
#include <QList>
#include <QString>
#include <functional>
#include <memory>

class QPainter;

// An entry icon: either a QIcon (tinted to the entry colour) or one glyph of an icon font.
class CollapsibleIcon {
  public:
    CollapsibleIcon() = default;
    static CollapsibleIcon fromIcon(const QIcon& icon);
    static CollapsibleIcon fromGlyph(const QFont& font, char32_t code);

    bool isNull() const { return icon_.isNull() && code_ == 0; }
    // Paints the icon centred in `box`, in `color`.
    void paint(QPainter* painter, const QRectF& box, const QColor& color) const;

  private:
    QIcon icon_;
    QFont font_;
    char32_t code_ = 0;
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
