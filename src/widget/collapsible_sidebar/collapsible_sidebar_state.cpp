/*
 * Holds the sidebar's width and selection and announces changes through changed(). Drag steps
 * write the width directly, while a release between the bounds hands it to the animation, whose
 * ticks write the same field; dragStart() stops the animation so the two do not compete. The
 * collapsed flag changes just when a bound is reached.
 */
#include "widget/collapsible_sidebar/collapsible_sidebar_state.h"

#include <QVariantAnimation>

using namespace collapsible;

CollapsibleSidebarState::CollapsibleSidebarState(CollapsibleItemList items, QObject* parent)
    : QObject(parent), items_(std::move(items)), controller_(new QVariantAnimation(this)) {
    // The first flagged entry wins; with none flagged the index stays 0.
    for (int i = 0; i < items_.size(); ++i) {
        if (items_[i]->isSelected) {
            selectedItemIndex_ = i;
            break;
        }
    }
    controller_->setDuration(kDurationMs);
    controller_->setEasingCurve(easingCurve());
    connect(controller_, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        currWidth_ = value.toReal();
        emit changed();
    });
    connect(controller_, &QVariantAnimation::finished, this, [this] {
        // The last valueChanged comes before finished, so the width is already final here.
        // Stopping an animation early does not emit finished, which leaves the flag as it was.
        collapsed_ = currWidth_ == kCollapsedWidth;
        emit changed();
    });
    // Starts collapsed; there is nothing to animate towards, so no driver is started.
    collapsed_ = true;
}

CollapsibleSidebarState::~CollapsibleSidebarState() {
    controller_->stop();
}

void CollapsibleSidebarState::setItems(CollapsibleItemList items) {
    items_ = std::move(items);
    emit changed();
}

bool CollapsibleSidebarState::isAnimating() const {
    return controller_->state() == QAbstractAnimation::Running;
}

void CollapsibleSidebarState::animateTo(qreal target) {
    controller_->stop();
    controller_->setStartValue(currWidth_);
    controller_->setEndValue(target);
    controller_->start();
}

void CollapsibleSidebarState::dragStart() {
    // The collapsed flag stays as the last completed animation left it.
    controller_->stop();
}

void CollapsibleSidebarState::dragUpdate(qreal dx) {
    if (dx == 0) return;
    // Overshoot is not remembered: at 270 a step of +30 changes nothing, and a following -10 gives
    // 260 at once.
    const qreal width = std::clamp(currWidth_ + dx, kCollapsedWidth, tempWidth_);
    if (width == currWidth_) return;
    currWidth_ = width;
    emit changed();
}

void CollapsibleSidebarState::dragEnd() {
    if (currWidth_ == tempWidth_) {
        collapsed_ = false;
        emit changed();
        return;
    }
    if (currWidth_ == kCollapsedWidth) {
        collapsed_ = true;
        emit changed();
        return;
    }
    // The range is 190, so the thresholds are 47.5 and 142.5. From collapsed, a release at 130 (50
    // above the minimum) opens; from expanded, 230 springs back and 220 collapses.
    const qreal threshold = collapsed_ ? delta1By4_ : delta3by4_;
    animateTo(currWidth_ - kCollapsedWidth > threshold ? tempWidth_ : kCollapsedWidth);
}

void CollapsibleSidebarState::tap(int index) {
    if (index < 0 || index >= items_.size()) return;
    // Held by value: the action may hand us a rebuilt list before it returns.
    const CollapsibleItemPtr tapped = items_[index];
    const CollapsibleItemPtr previous = items_.value(selectedItemIndex_);
    if (tapped->isSelected) return;
    if (tapped->onPressed) tapped->onPressed();
    tapped->isSelected = true;
    // With no entry flagged at the start, tapping the first makes both pointers equal, and
    // clearing would undo the flag just set.
    if (previous && previous != tapped) previous->isSelected = false;
    selectedItemIndex_ = index;
    emit changed();
}
