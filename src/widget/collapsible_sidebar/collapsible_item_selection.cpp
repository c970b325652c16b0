/*
 * Slides a highlight box vertically to the selected row. CollapsibleItemSelectionState animates
 * the offset and emits `changed` with the offset it had before; the widget answers by repainting
 * the area covered by the old and new boxes. The first slide waits for the first show event, and
 * later ones come from setTargetOffset.
 */
#include "widget/collapsible_sidebar/collapsible_item_selection.h"

#include <QPainter>
#include <QVariantAnimation>

#include "widget/collapsible_sidebar/collapsible_style.h"

using namespace collapsible;

// Despite its name, oldOffsetY_ holds the latest target: start slides to it from 0, and
// setTargetOffset uses it as the next starting point.
CollapsibleItemSelectionState::CollapsibleItemSelectionState(qreal targetOffset, QObject* parent)
    : QObject(parent), controller_(new QVariantAnimation(this)), oldOffsetY_(targetOffset) {
    controller_->setDuration(kDurationMs);
    controller_->setEasingCurve(easingCurve());
    connect(controller_, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        const qreal previous = offsetY_;
        offsetY_ = value.toReal();
        emit changed(previous);
    });
}

CollapsibleItemSelectionState::~CollapsibleItemSelectionState() {
    controller_->stop();
}

void CollapsibleItemSelectionState::start() {
    run(0, oldOffsetY_);
}

// After a target of 40, a call with 80 runs from 40 to 80, and a repeated 80 does nothing.
void CollapsibleItemSelectionState::setTargetOffset(qreal target) {
    if (target == oldOffsetY_) return;
    const qreal from = oldOffsetY_;
    oldOffsetY_ = target;
    run(from, target);
}

void CollapsibleItemSelectionState::run(qreal from, qreal to) {
    // Stopped first, because changing the end values of a running animation can emit valueChanged
    // at once.
    controller_->stop();
    if (from == to) {
        // Nothing would move: settle without waking the animation timer.
        const qreal previous = offsetY_;
        offsetY_ = to;
        emit changed(previous);
        return;
    }
    controller_->setStartValue(from);
    controller_->setEndValue(to);
    controller_->start();
}

CollapsibleItemSelection::CollapsibleItemSelection(qreal targetOffset, QWidget* parent)
    : QWidget(parent), state_(new CollapsibleItemSelectionState(targetOffset, this)) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    connect(state_, &CollapsibleItemSelectionState::changed, this, [this](qreal previous) {
        // Only the strip the box leaves and the one it enters need painting.
        update(boxRect(previous).united(boxRect(state_->offsetY())));
    });
}

void CollapsibleItemSelection::setBoxWidth(qreal width) {
    if (width == boxWidth_) return;
    boxWidth_ = width;
    update();
}

// Rounds outward to whole pixels, so the antialiased edges of a box at a fractional offset are
// repainted too: a top at 10.4 gives a rectangle from 10.
QRect CollapsibleItemSelection::boxRect(qreal offset) const {
    return QRectF(0, offset, boxWidth_, kRowHeight).toAlignedRect();
}

void CollapsibleItemSelection::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Hiding and showing again does not replay the slide.
    if (!started_) {
        // The first slide belongs to the first time the box is seen.
        started_ = true;
        state_->start();
    }
}

void CollapsibleItemSelection::paintEvent(QPaintEvent*) {
    if (boxWidth_ <= 0) return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(kSelectionColor);
    painter.drawRoundedRect(QRectF(0, state_->offsetY(), boxWidth_, kRowHeight), kSelectionRadius,
                            kSelectionRadius);
}
