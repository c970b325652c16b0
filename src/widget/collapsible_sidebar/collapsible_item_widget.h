#pragma once

#include <QPixmap>
#include <QWidget>

#include "widget/collapsible_sidebar/collapsible_item.h"

// Hover state of one row: the label is underlined while the pointer is inside.
struct CollapsibleItemWidgetState {
    bool underlined = false;
};

// One navigation row: the icon at the left, the label drawn over it, scaled and faded in by
// the sidebar's width fraction. Mouse presses pass through to the panel, which tells taps
// from drags; the row itself only tracks hover, shows the hand cursor and serves keyboard and
// accessibility users.
class CollapsibleItemWidget : public QWidget {
    Q_OBJECT
  public:
    CollapsibleItemWidget(CollapsibleItemPtr item, std::function<void()> onTap, QWidget* parent);

    const CollapsibleItemPtr& item() const { return item_; }
    void setItem(CollapsibleItemPtr item);
    // Label offset (pixels right) and scale/opacity (0..1); `rowWidth` is the fractional width.
    void setLabelLayout(qreal offsetX, qreal fraction, qreal rowWidth);
    // Repaints after the entry's text or selection flag changed.
    void refresh();
    void tap();

    bool isUnderlined() const { return state_.underlined; }
    // Where the label lands in row coordinates, and how opaque it is.
    QRectF labelRect() const;
    qreal labelOpacity() const { return fraction_; }

  protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void changeEvent(QEvent* event) override;

  private:
    void updateToolTip();
    QFont labelFont() const;
    QSizeF labelSize() const;
    const QPixmap& iconPixmap(const QColor& color);

    CollapsibleItemPtr item_;
    std::function<void()> onTap_;
    CollapsibleItemWidgetState state_;
    qreal offsetX_ = 0;
    qreal fraction_ = 0;
    qreal rowWidth_ = 0;
    bool focusVisible_ = false;
    QPixmap iconCache_;
    QColor iconCacheColor_;
};

// Exposes a row to screen readers and UI automation as a page tab named by its label.
void installCollapsibleItemAccessibility();
