#pragma once

#include <QPointer>
#include <QWidget>

#include "widget/collapsible_sidebar/collapsible_item.h"

class CollapsibleContainer;
class CollapsibleItemSelection;
class CollapsibleItemWidget;
class CollapsibleSidebarState;

// The navigation strip over the page area. The page area (`body`) sits at a fixed inset from the
// left; the strip is an overlay above it that the user widens and narrows by dragging, and that
// overlaps the page when widened. Tapping an entry runs its `onPressed` and slides the
// selection box to it.
class CollapsibleSidebar : public QWidget {
    Q_OBJECT
  public:
    CollapsibleSidebar(CollapsibleItemList items, QWidget* body, QWidget* parent = nullptr);
    ~CollapsibleSidebar() override;

    // A rebuilt entry list (for example after a language change); the selected entry must be
    // the same one. Width, collapsed flag and selection are kept.
    void setItems(CollapsibleItemList items);
    // Changes one entry's label in place.
    void setItemLabel(int index, const QString& text);
    const CollapsibleItemList& items() const;

    // Replaces the page area; the sidebar takes ownership.
    void setBody(QWidget* body);
    QWidget* body() const { return body_; }
    // Where the page area sits: everything right of the fixed inset.
    QRect pageArea() const;

    qreal currentWidth() const;
    bool isCollapsed() const;
    int selectedIndex() const;
    qreal labelFraction() const;
    qreal labelOffsetX() const;
    // True while the width or the selection box is moving.
    bool isAnimating() const;

    CollapsibleSidebarState* state() const { return state_; }
    CollapsibleContainer* container() const { return container_; }
    CollapsibleItemSelection* selection() const { return selection_; }
    const QList<CollapsibleItemWidget*>& rows() const { return rows_; }

  protected:
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void syncRows();
    void relayout();
    int rowAt(const QPointF& containerPos) const;
    qreal maxScroll() const;
    void setScroll(qreal scroll);

    CollapsibleSidebarState* state_;
    QPointer<QWidget> body_;
    CollapsibleContainer* container_;
    QWidget* viewport_;
    QWidget* content_;
    CollapsibleItemSelection* selection_;
    QList<CollapsibleItemWidget*> rows_;
    qreal scroll_ = 0;

    // Pointer gesture on the panel: a tap on a row, or a horizontal drag. Positions are in
    // panel coordinates: the panel's left edge never moves, only its width.
    bool pressed_ = false;
    bool dragging_ = false;
    QPointF pressPos_;
    qreal lastX_ = 0;
    int pressRow_ = -1;
};
