#pragma once

#include <QObject>

#include "widget/collapsible_sidebar/collapsible_item.h"
#include "widget/collapsible_sidebar/collapsible_style.h"

class QVariantAnimation;

// Width, drag and selection logic of the sidebar, free of any widget so the rules read in one
// place. `changed()` asks the view to lay out and repaint.
class CollapsibleSidebarState : public QObject {
    Q_OBJECT
  public:
    explicit CollapsibleSidebarState(CollapsibleItemList items, QObject* parent = nullptr);
    ~CollapsibleSidebarState() override;

    const CollapsibleItemList& items() const { return items_; }
    // A rebuilt list (new labels) keeps width, collapsed flag and selected index.
    void setItems(CollapsibleItemList items);

    qreal currWidth() const { return currWidth_; }
    bool isCollapsed() const { return collapsed_; }
    int selectedItemIndex() const { return selectedItemIndex_; }
    // 0 at the collapsed width, 1 at the expanded width.
    qreal fraction() const { return (currWidth_ - collapsible::kCollapsedWidth) / delta_; }
    qreal offsetX() const { return maxOffsetX_ * fraction(); }
    qreal selectionOffset() const { return maxOffsetY_ * selectedItemIndex_; }
    bool isAnimating() const;
    // The width driver, for tests and benchmarks that hold a frame mid-animation.
    QVariantAnimation* controller() const { return controller_; }

    // A horizontal drag step of `dx` pixels; the width is kept within its two bounds.
    void dragUpdate(qreal dx);
    // Settles at a bound, or animates to the bound the release is closer to in its own sense.
    void dragEnd();
    // Stops a running width animation so a new drag starts from what is on screen.
    void dragStart();
    // Runs the entry's action and moves the selection, unless it is already selected.
    void tap(int index);

  signals:
    void changed();

  private:
    void animateTo(qreal target);

    CollapsibleItemList items_;
    const qreal tempWidth_ = collapsible::kExpandedWidth;
    qreal currWidth_ = collapsible::kCollapsedWidth;
    const qreal delta_ = collapsible::kExpandedWidth - collapsible::kCollapsedWidth;
    const qreal delta1By4_ = delta_ / 4;
    const qreal delta3by4_ = delta_ * 3 / 4;
    const qreal maxOffsetX_ = collapsible::kRowHeight;
    const qreal maxOffsetY_ = collapsible::kRowHeight;
    bool collapsed_ = true;
    int selectedItemIndex_ = 0;
    QVariantAnimation* controller_;
};
