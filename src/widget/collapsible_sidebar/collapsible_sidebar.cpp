/*
 * Builds the strip as nested widgets (container, clipping viewport, scrolled content holding the
 * selection box and rows) and turns pointer input on the container into taps, drags and scrolling.
 * Gestures go to the state object, which changes width or selection and emits changed();
 * relayout() then reads the state back and places everything. Both animation ticks and drag steps
 * take that path, so relayout() must stay cheap and repeatable. Rows and entries are matched by
 * index, which syncRows() restores after the list is replaced.
 */
#include "widget/collapsible_sidebar/collapsible_sidebar.h"

#include <QApplication>
#include <QMouseEvent>
#include <QVariantAnimation>
#include <QWheelEvent>

#include "widget/collapsible_sidebar/collapsible_container.h"
#include "widget/collapsible_sidebar/collapsible_item_selection.h"
#include "widget/collapsible_sidebar/collapsible_item_widget.h"
#include "widget/collapsible_sidebar/collapsible_sidebar_state.h"
#include "widget/collapsible_sidebar/collapsible_style.h"

using namespace collapsible;

CollapsibleSidebar::CollapsibleSidebar(CollapsibleItemList items, QWidget* body, QWidget* parent)
    : QWidget(parent), state_(new CollapsibleSidebarState(std::move(items), this)) {
    container_ = new CollapsibleContainer(this);
    container_->installEventFilter(this);
    viewport_ = new QWidget(container_);
    content_ = new QWidget(viewport_);
    // Created before the rows, which are its siblings, so they stack above it and the box shows
    // behind them.
    selection_ = new CollapsibleItemSelection(state_->selectionOffset(), content_);
    setBody(body);
    syncRows();
    connect(state_, &CollapsibleSidebarState::changed, this, &CollapsibleSidebar::relayout);
    relayout();
}

CollapsibleSidebar::~CollapsibleSidebar() = default;

const CollapsibleItemList& CollapsibleSidebar::items() const {
    return state_->items();
}

void CollapsibleSidebar::setItems(CollapsibleItemList items) {
    state_->setItems(std::move(items));
    // setItems() on the state has already emitted changed() and laid out the old rows; that works
    // because relayout() loops over rows_, not over the entries. The second layout covers rows
    // added or removed here.
    syncRows();
    relayout();
}

void CollapsibleSidebar::setItemLabel(int index, const QString& text) {
    if (index < 0 || index >= rows_.size()) return;
    state_->items()[index]->text = text;
    rows_[index]->refresh();
}

void CollapsibleSidebar::setBody(QWidget* body) {
    // Without this check, setting the current body again would delete the very widget being
    // installed.
    if (body_ == body) return;
    delete body_;
    body_ = body;
    if (!body_) return;
    body_->setParent(this);
    body_->setGeometry(pageArea());
    // Keeps the page underneath the container, which overlaps it when widened.
    body_->lower();
    // setParent() hides a widget, so it has to be shown again.
    body_->show();
}

QRect CollapsibleSidebar::pageArea() const {
    return QRect(kBodyInset, 0, std::max(0, width() - kBodyInset), height());
}

qreal CollapsibleSidebar::currentWidth() const {
    return state_->currWidth();
}
bool CollapsibleSidebar::isCollapsed() const {
    return state_->isCollapsed();
}
int CollapsibleSidebar::selectedIndex() const {
    return state_->selectedItemIndex();
}
qreal CollapsibleSidebar::labelFraction() const {
    return state_->fraction();
}
qreal CollapsibleSidebar::labelOffsetX() const {
    return state_->offsetX();
}

bool CollapsibleSidebar::isAnimating() const {
    return state_->isAnimating() ||
           selection_->state()->controller()->state() == QAbstractAnimation::Running;
}

void CollapsibleSidebar::syncRows() {
    const CollapsibleItemList& items = state_->items();
    while (rows_.size() > items.size()) delete rows_.takeLast();
    for (int i = 0; i < items.size(); ++i) {
        if (i < rows_.size()) {
            rows_[i]->setItem(items[i]);
            continue;
        }
        // The callback captures the index, not the entry, so a reused row still taps the right
        // entry after setItem() gives it a new one.
        auto* row = new CollapsibleItemWidget(
            items[i], [this, i] { state_->tap(i); }, content_);
        row->show();
        rows_.append(row);
    }
}

void CollapsibleSidebar::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    if (body_) body_->setGeometry(pageArea());
    relayout();
}

qreal CollapsibleSidebar::maxScroll() const {
    // Ten rows need 600; in a viewport 500 high that leaves 100 to scroll. When the rows fit, the
    // result is 0.
    return std::max<qreal>(0, qreal(kRowHeight) * rows_.size() - viewport_->height());
}

void CollapsibleSidebar::setScroll(qreal scroll) {
    scroll_ = std::clamp<qreal>(scroll, 0, maxScroll());
    // scroll_ keeps its fraction so that small touchpad steps add up; just the widget position is
    // rounded.
    content_->move(0, -qRound(scroll_));
}

void CollapsibleSidebar::relayout() {
    const qreal panelWidth = state_->currWidth();
    const qreal panelHeight = height() - 2 * kOuterMargin;
    container_->setPanelGeometry(QPointF(kOuterMargin, kOuterMargin), panelWidth, panelHeight);

    // The entry list fills the panel above a 5-high gap and the 40-high bottom band.
    const qreal listWidth = std::max<qreal>(0, panelWidth - 2 * kPanelPadding);
    // Widgets need whole pixels, so a list width of 100.4 becomes 101, while the selection box and
    // labels get the exact value and move smoothly.
    const int listPixels = int(std::ceil(listWidth));
    const int listHeight =
        std::max(0, int(panelHeight) - 2 * kPanelPadding - kBottomGap - kBottomBand);
    // Read after setPanelGeometry(), which may move the container; the subtraction turns sidebar
    // coordinates into container coordinates.
    const QPointF containerOrigin(container_->pos());
    viewport_->setGeometry(
        QRectF(
            QPointF(kOuterMargin + kPanelPadding, kOuterMargin + kPanelPadding) - containerOrigin,
            QSizeF(listPixels, listHeight))
            .toRect());
    content_->resize(listPixels, std::max(listHeight, kRowHeight * int(rows_.size())));
    // The viewport may have grown or rows may be gone, so the old position is clamped again.
    setScroll(scroll_);

    selection_->setGeometry(content_->rect());
    selection_->setBoxWidth(listWidth);
    // Called on every layout, even mid-slide; this relies on an unchanged target leaving the
    // running slide alone.
    selection_->setTargetOffset(state_->selectionOffset());
    for (int i = 0; i < rows_.size(); ++i) {
        rows_[i]->setGeometry(0, i * kRowHeight, listPixels, kRowHeight);
        rows_[i]->setLabelLayout(state_->offsetX(), state_->fraction(), listWidth);
        rows_[i]->refresh();
    }
}

int CollapsibleSidebar::rowAt(const QPointF& containerPos) const {
    const QPoint p = content_->mapFrom(container_, containerPos.toPoint());
    // Content extends beyond the viewport when scrolled, so a row can lie under the point yet be
    // clipped from view. Such points, and those in the gap or bottom band, give -1.
    if (!viewport_->rect().contains(viewport_->mapFrom(container_, containerPos.toPoint())))
        return -1;
    for (int i = 0; i < rows_.size(); ++i)
        if (rows_[i]->geometry().contains(p)) return i;
    return -1;
}

// Presses on a row reach the container by propagation, with positions already mapped to it.
// Returning true keeps the event from the container's own handler, and accept() stops it from
// travelling further up.
bool CollapsibleSidebar::eventFilter(QObject* watched, QEvent* event) {
    if (watched != container_) return QWidget::eventFilter(watched, event);
    switch (event->type()) {
        case QEvent::MouseButtonPress: {
            auto* e = static_cast<QMouseEvent*>(event);
            if (e->button() != Qt::LeftButton) return false;
            pressed_ = true;
            dragging_ = false;
            pressPos_ = e->position();
            lastX_ = pressPos_.x();
            pressRow_ = rowAt(e->position());
            e->accept();
            return true;
        }
        case QEvent::MouseMove: {
            auto* e = static_cast<QMouseEvent*>(event);
            // The button check ignores moves that arrive after a release was missed.
            if (!pressed_ || !(e->buttons() & Qt::LeftButton)) return false;
            const qreal x = e->position().x();
            if (!dragging_ && std::abs(x - pressPos_.x()) > QApplication::startDragDistance()) {
                // From here on it is a drag; the movement so far counts towards the width.
                dragging_ = true;
                state_->dragStart();
            }
            if (dragging_) {
                // On the first drag step lastX_ still holds the press position: with a start
                // distance of 10, a pointer that reaches 13 yields dx = 13.
                const qreal dx = x - lastX_;
                lastX_ = x;
                state_->dragUpdate(dx);
            }
            e->accept();
            return true;
        }
        case QEvent::MouseButtonRelease: {
            auto* e = static_cast<QMouseEvent*>(event);
            if (!pressed_ || e->button() != Qt::LeftButton) return false;
            // A press that began outside the rows can still drag, since pressRow_ matters just for
            // taps. A tap needs press and release on the same row.
            pressed_ = false;
            // The release speed plays no part: only where the drag left the width counts.
            if (dragging_)
                state_->dragEnd();
            else if (pressRow_ >= 0 && rowAt(e->position()) == pressRow_)
                rows_[pressRow_]->tap();
            dragging_ = false;
            pressRow_ = -1;
            e->accept();
            return true;
        }
        case QEvent::Wheel: {
            auto* e = static_cast<QWheelEvent*>(event);
            const QPoint pixels = e->pixelDelta();
            // One wheel notch (120) moves by one row.
            const qreal dy = !pixels.isNull() ? pixels.y() : e->angleDelta().y() / 2.0;
            // With nothing to scroll, the wheel event is left for others; at either end of a
            // scrollable list it is still consumed.
            if (maxScroll() <= 0) return false;
            setScroll(scroll_ - dy);
            e->accept();
            return true;
        }
        default:
            return false;
    }
}
