/*
 * Draws one sidebar row: an icon at a fixed place and a label that shifts, scales and fades with
 * the panel's width. The sidebar's layout values arrive through setLabelLayout(), while text, icon
 * and selection are read from the shared item at paint time. Code that changes the item in place
 * must therefore call refresh() to update the accessible name and tooltip and to repaint. Keyboard
 * and assistive presses both go through tap(), and the accessible interface at the end exposes the
 * row as a selectable tab.
 */
#include "widget/collapsible_sidebar/collapsible_item_widget.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QPainter>

#include "ui/accessible_factory.h"
#include "widget/collapsible_sidebar/collapsible_style.h"

using namespace collapsible;

CollapsibleItemWidget::CollapsibleItemWidget(CollapsibleItemPtr item, std::function<void()> onTap,
                                             QWidget* parent)
    : QWidget(parent), item_(std::move(item)), onTap_(std::move(onTap)) {
    // Registered before the row can be queried, so that its first accessible interface is already
    // the custom one.
    installCollapsibleItemAccessibility();
    setCursor(Qt::PointingHandCursor);
    // The row takes focus from Tab but not from a mouse click.
    setFocusPolicy(Qt::TabFocus);
    // The parameter has been moved from by now, so the text must come from the member. The item
    // must not be null.
    setAccessibleName(item_->text);
    updateToolTip();
}

void CollapsibleItemWidget::updateToolTip() {
    // Until the panel is fully widened the label is too small or faint to read: the icon alone
    // says what the entry is, so the pointer shows the entry's name.
    const QString tip = fraction_ < 1 ? item_->text : QString();
    if (toolTip() != tip) setToolTip(tip);
}

void CollapsibleItemWidget::setItem(CollapsibleItemPtr item) {
    item_ = std::move(item);
    // The cache is checked against colour and pixel ratio but not against the item, so a new item
    // has to clear it or the old icon would stay.
    iconCache_ = QPixmap();
    refresh();
}

void CollapsibleItemWidget::refresh() {
    if (accessibleName() != item_->text) setAccessibleName(item_->text);
    updateToolTip();
    update();
}

void CollapsibleItemWidget::setLabelLayout(qreal offsetX, qreal fraction, qreal rowWidth) {
    // Repeated values return early, so a layout pass that changes nothing costs no repaint.
    if (offsetX == offsetX_ && fraction == fraction_ && rowWidth == rowWidth_) return;
    offsetX_ = offsetX;
    fraction_ = fraction;
    rowWidth_ = rowWidth;
    updateToolTip();
    update();
}

void CollapsibleItemWidget::tap() {
    if (onTap_) onTap_();
}

QFont CollapsibleItemWidget::labelFont() const {
    QFont f = font();
    f.setPixelSize(kLabelPixelSize);
    f.setUnderline(state_.underlined);
    return f;
}

QSizeF CollapsibleItemWidget::labelSize() const {
    const QFontMetricsF metrics(labelFont());
    // The label is laid out once for the room it has at full width, beside the icon, and only
    // scaled while the width changes; an overlong label fades out inside the panel instead of
    // running off its edge.
    constexpr qreal kRoom = kExpandedWidth - 2 * kPanelPadding - 2 * kRowPadding - kRowHeight;
    // The row's own width can reduce the room further; a row narrower than its padding gives 0
    // rather than a negative width.
    const qreal room = std::min<qreal>(kRoom, std::max<qreal>(0, rowWidth_ - 2 * kRowPadding));
    return {std::min(metrics.horizontalAdvance(item_->text), room), metrics.height()};
}

QRectF CollapsibleItemWidget::labelRect() const {
    // The label box sits at the content edge, is scaled about its own centre and then moved.
    const QSizeF size = labelSize();
    // With no offset, a label 80 wide at fraction 0.5 becomes 40 wide and starts 20 to the right
    // of the content edge, because it shrinks about its centre. paintEvent() repeats this
    // placement with its transform, so the two must change together.
    const QPointF centre(kRowPadding + offsetX_ + size.width() / 2, kRowHeight / 2.0);
    return QRectF(centre.x() - size.width() * fraction_ / 2,
                  centre.y() - size.height() * fraction_ / 2, size.width() * fraction_,
                  size.height() * fraction_);
}

const QPixmap& CollapsibleItemWidget::iconPixmap(const QColor& color) {
    const qreal dpr = devicePixelRatioF();
    // Rebuilt only when the colour changes, as on selection, or when the window moves to a screen
    // with another pixel ratio. The returned reference is to the member, so a later rebuild
    // changes what it shows.
    if (iconCache_.isNull() || iconCacheColor_ != color || iconCache_.devicePixelRatio() != dpr) {
        // Allocated in device pixels: at ratio 2 each side has twice kIconSize pixels, while
        // drawing still uses logical units.
        iconCache_ = QPixmap(QSize(kIconSize, kIconSize) * dpr);
        iconCache_.setDevicePixelRatio(dpr);
        iconCache_.fill(Qt::transparent);
        QPainter painter(&iconCache_);
        painter.setRenderHint(QPainter::Antialiasing);
        item_->icon.paint(&painter, QRectF(0, 0, kIconSize, kIconSize), color);
        iconCacheColor_ = color;
    }
    return iconCache_;
}

void CollapsibleItemWidget::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const bool selected = item_->isSelected;
    painter.drawPixmap(QPointF(kRowPadding, kRowPadding),
                       iconPixmap(selected ? kSelectedIconColor : kUnselectedIconColor));

    // Drawn before the opacity and scale are set, so the ring keeps full strength and size while
    // the label shrinks. The inset keeps the outline within the widget.
    if (focusVisible_) {
        painter.setPen(QPen(kUnselectedLabelColor, 1, Qt::DotLine));
        painter.drawRoundedRect(QRectF(rect()).adjusted(1.5, 1.5, -1.5, -1.5), 8, 8);
    }
    if (fraction_ <= 0 || item_->text.isEmpty()) return;

    const QFont font = labelFont();
    const QFontMetricsF metrics(font);
    const QSizeF size = labelSize();
    const QColor color = selected ? kSelectedLabelColor : kUnselectedLabelColor;
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    // The fraction sets both opacity and scale, so at 0.5 the label is half size and half
    // transparent.
    painter.setOpacity(fraction_);
    // Moving the origin to the label's centre first makes the scale act about that point; the box
    // below is centred on zero to match.
    painter.translate(kRowPadding + offsetX_ + size.width() / 2, kRowHeight / 2.0);
    painter.scale(fraction_, fraction_);
    const QRectF box(-size.width() / 2, -size.height() / 2, size.width(), size.height());
    painter.setFont(font);
    // Both widths are unscaled, so whether a label fades out depends on its room and not on the
    // current scale.
    if (metrics.horizontalAdvance(item_->text) > box.width()) {
        // One line, no wrap: an overlong label fades out over an ellipsis' width at its end.
        const qreal fade = metrics.horizontalAdvance(QChar(0x2026));
        QLinearGradient gradient(box.right() - fade, 0, box.right(), 0);
        gradient.setColorAt(0, color);
        gradient.setColorAt(1, Qt::transparent);
        painter.setPen(QPen(QBrush(gradient), 1));
        painter.setClipRect(box);
    } else {
        painter.setPen(color);
    }
    // drawText() takes a baseline position, so the ascent is added to the top of the box.
    painter.drawText(QPointF(box.left(), box.top() + metrics.ascent()), item_->text);
}

void CollapsibleItemWidget::enterEvent(QEnterEvent* event) {
    QWidget::enterEvent(event);
    // Only a row with a tap handler underlines its label on hover; labelFont() applies the flag.
    state_.underlined = static_cast<bool>(onTap_);
    update();
}

void CollapsibleItemWidget::leaveEvent(QEvent* event) {
    QWidget::leaveEvent(event);
    state_.underlined = false;
    update();
}

void CollapsibleItemWidget::focusInEvent(QFocusEvent* event) {
    QWidget::focusInEvent(event);
    // Only keyboard users need the ring; the window's initial focus does not draw one.
    focusVisible_ = event->reason() == Qt::TabFocusReason ||
                    event->reason() == Qt::BacktabFocusReason ||
                    event->reason() == Qt::ShortcutFocusReason;
    update();
}

void CollapsibleItemWidget::focusOutEvent(QFocusEvent* event) {
    QWidget::focusOutEvent(event);
    focusVisible_ = false;
    update();
}

void CollapsibleItemWidget::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
        case Qt::Key_Space:
        case Qt::Key_Return:
        case Qt::Key_Enter:
            // Returning without calling the base class leaves the event accepted, so the key does
            // not reach the parent too.
            tap();
            return;
        default:
            QWidget::keyPressEvent(event);
    }
}

void CollapsibleItemWidget::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    // Label metrics are worked out from the current font whenever they are needed, so a repaint is
    // enough.
    if (event->type() == QEvent::FontChange) update();
}

namespace {

class CollapsibleItemAccessible : public QAccessibleWidget {
  public:
    explicit CollapsibleItemAccessible(CollapsibleItemWidget* row)
        : QAccessibleWidget(row, QAccessible::PageTab) {}

    CollapsibleItemWidget* row() const { return static_cast<CollapsibleItemWidget*>(widget()); }

    QString text(QAccessible::Text t) const override {
        // Taken straight from the item, so it is current even before refresh() has run.
        if (t == QAccessible::Name) return row()->item()->text;
        return QAccessibleWidget::text(t);
    }

    QAccessible::State state() const override {
        QAccessible::State s = QAccessibleWidget::state();
        s.selectable = true;
        s.selected = row()->item()->isSelected;
        return s;
    }

    QStringList actionNames() const override {
        // The press action is listed first, ahead of those the base class offers.
        return QStringList{pressAction()} + QAccessibleWidget::actionNames();
    }

    void doAction(const QString& name) override {
        if (name == pressAction()) {
            row()->tap();
            return;
        }
        QAccessibleWidget::doAction(name);
    }
};

QAccessibleInterface* collapsibleItemFactory(const QString& className, QObject* object) {
    // Qt asks with the class name and then with its base class names, so subclasses match too.
    // Null leaves other objects to the remaining factories.
    if (className == QLatin1String("CollapsibleItemWidget") && object && object->isWidgetType())
        return new CollapsibleItemAccessible(static_cast<CollapsibleItemWidget*>(object));
    return nullptr;
}

}  // namespace

// Called by every row's constructor, so it has to tolerate being repeated.
void installCollapsibleItemAccessibility() {
    installAccessibleFactory(collapsibleItemFactory);
}
