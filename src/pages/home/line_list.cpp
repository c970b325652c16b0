/*
 * Shows the lines as rows of one fixed height, painted straight onto the viewport, with points,
 * rows and rectangles converted by arithmetic from contentTop(). Mouse and keyboard move the
 * hovered, pressed and current rows, and a tap or key ends in lineChosen, a long enough pull in
 * refreshRequested. Choosing a row doesn't mark it here: the mark moves when the owner passes the
 * new id to setLines(). Changes of focus, selection and latency are also announced to screen
 * readers.
 */
#include "pages/home/line_list.h"

#include <QAccessible>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionSlider>

#include "pages/home/line_list_accessible.h"
#include "pages/home/line_row.h"
#include "ui/home_icons.h"
#include "ui/icons.h"

namespace {

constexpr int kDragSlop = 8;  // movement below this is still a tap
constexpr int kWheelStep = 20;

// Host and port are left out: when only they differ the rows can stay, and setLines() still stores
// the new list so that latency() looks up the new address.
bool sameRows(const QList<Line>& a, const QList<Line>& b) {
    if (a.size() != b.size()) return false;
    for (qsizetype i = 0; i < a.size(); ++i) {
        const Line& x = a.at(i);
        const Line& y = b.at(i);
        if (x.lid != y.lid || x.name != y.name || x.country != y.country || x.type != y.type ||
            x.online != y.online)
            return false;
    }
    return true;
}

// A slim bar that draws only its handle, light on the dark panel. The style's own bar fills
// its whole groove on every scroll step, and fills that tall are split across worker threads:
// on a busy machine the frame then waits for them to be scheduled.
class SlimScrollBar : public QScrollBar {
  public:
    explicit SlimScrollBar(QWidget* parent) : QScrollBar(Qt::Vertical, parent) {
        // Repaints the bar when the pointer enters or leaves, which the handle's brightness
        // depends on.
        setAttribute(Qt::WA_Hover);
    }
    QSize sizeHint() const override { return {10, QScrollBar::sizeHint().height()}; }

  protected:
    void paintEvent(QPaintEvent*) override {
        QStyleOptionSlider option;
        initStyleOption(&option);
        // The style places the handle, so what is drawn here matches what QScrollBar's own mouse
        // handling drags.
        const QRect handle = style()->subControlRect(QStyle::CC_ScrollBar, &option,
                                                     QStyle::SC_ScrollBarSlider, this);
        if (handle.isEmpty()) return;
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(255, 255, 255, isSliderDown() ? 140 : underMouse() ? 110 : 70));
        // In a bar 10 pixels wide the insets leave a handle 6 wide, which a radius of 3 gives
        // fully round ends.
        p.drawRoundedRect(QRectF(handle).adjusted(2, 1, -2, -1), 3, 3);
    }
};

int indexOfLid(const QList<Line>& lines, const std::optional<QString>& lid) {
    // Without this check an empty selection would match the first line that has no id, as two
    // empty optionals compare equal.
    if (!lid) return -1;
    for (qsizetype i = 0; i < lines.size(); ++i)
        if (lines.at(i).lid == lid) return int(i);
    return -1;
}

}  // namespace

LineList::LineList(QWidget* parent) : QAbstractScrollArea(parent) {
    // Before anything could make Qt build a generic interface for the list.
    installLineListAccessible();
    setObjectName(QStringLiteral("lineList"));
    setFrameShape(QFrame::NoFrame);
    setFocusPolicy(Qt::StrongFocus);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The panel's picture shows through.
    setAutoFillBackground(false);
    viewport()->setAutoFillBackground(false);
    // Without tracking, moves arrive only while a button is held and no row would light up under
    // the pointer.
    viewport()->setMouseTracking(true);
    setVerticalScrollBar(new SlimScrollBar(this));
    verticalScrollBar()->setSingleStep(kWheelStep);
    updateScrollRange();
}

void LineList::setLines(const QList<Line>& lines, const std::optional<QString>& selectedLid) {
    // Same rows: the press, the hover, the current row and the scroll position all survive a
    // refresh that changed nothing visible.
    if (sameRows(m_lines, lines)) {
        m_lines = lines;
        if (selectedLid == m_selectedLid) return;
        const int was = m_selected;
        m_selectedLid = selectedLid;
        m_selected = indexOfLid(m_lines, selectedLid);
        viewport()->update();
        // Both rows changed state: the one that lost the mark and the one that got it. Either may
        // be -1, which is skipped.
        announceChecked(was);
        announceChecked(m_selected);
        return;
    }
    // Read before m_lines is replaced, while the index still belongs to the old list.
    const std::optional<QString> currentLid =
        m_current >= 0 ? m_lines.at(m_current).lid : std::nullopt;
    m_lines = lines;
    m_selectedLid = selectedLid;
    m_selected = indexOfLid(m_lines, selectedLid);
    if (m_current >= 0) {
        // The current row follows its line; when that line is gone it keeps its place.
        const int same = indexOfLid(m_lines, currentLid);
        // If current row 4 loses its line and 3 rows remain, row 2 becomes current; an empty list
        // gives -1, no current row.
        const int row = same >= 0 ? same : qMin(m_current, rowCount() - 1);
        if (row != m_current) {
            m_current = row;
            emit currentRowChanged(row);
        }
    }
    // A press on a line that has just been replaced must not pick what now sits there.
    m_pressed = -1;
    m_pressedInside = false;
    // The new range can move the scroll position, so it comes before the hover, which depends on
    // that position.
    updateScrollRange();
    hoverAt(m_pointer);
    viewport()->update();
    if (QAccessible::isActive()) {
        QAccessibleEvent event(this, QAccessible::ObjectReorder);
        QAccessible::updateAccessibility(&event);
        announceFocus();
    }
}

void LineList::setLatencies(bool shown, const QHash<QString, Latency>& figures) {
    if (shown == m_latencyShown && figures == m_latencies) return;
    // Taken before the figures change; texts are compared, so a new figure that reads the same is
    // not announced.
    const QString currentWas = latencyText(m_current);
    m_latencyShown = shown;
    m_latencies = figures;
    viewport()->update();
    // A reader on a row hears its new figure; the other rows are read when reached.
    if (QAccessible::isActive() && m_current >= 0 && hasFocus() &&
        latencyText(m_current) != currentWas) {
        if (QAccessibleInterface* item =
                QAccessible::queryAccessibleInterface(this)->child(m_current)) {
            QAccessibleEvent event(item, QAccessible::NameChanged);
            QAccessible::updateAccessibility(&event);
        }
    }
}

// Figures are keyed by host and port, so lines with the same address share one. None means hidden,
// out of range or not measured yet.
std::optional<Latency> LineList::latency(int row) const {
    if (!m_latencyShown || row < 0 || row >= rowCount()) return std::nullopt;
    const Line& l = m_lines.at(row);
    const auto it = m_latencies.constFind(LatencyTarget{l.host, l.port}.key());
    if (it == m_latencies.constEnd()) return std::nullopt;
    return *it;
}

QString LineList::latencyText(int row) const {
    const std::optional<Latency> l = latency(row);
    return l ? LineRow::latencyText(*l) : QString();
}

// Compares ids and not m_selected, so if two lines share the chosen id both are marked.
bool LineList::isSelected(int row) const {
    return m_selectedLid && row >= 0 && row < rowCount() && m_lines.at(row).lid == m_selectedLid;
}

void LineList::setCurrentRow(int row) {
    // -1 means no current row, and it is also the upper bound when the list is empty.
    row = qBound(-1, row, rowCount() - 1);
    if (row != m_current) {
        repaintRow(m_current);
        m_current = row;
        repaintRow(m_current);
        emit currentRowChanged(row);
        announceFocus();
    }
    // Runs for an unchanged row too, to bring it back after the wheel has scrolled it out of view.
    scrollToRow(row);
}

// The gap stops growing 20 pixels past the threshold, while m_pull goes on counting. It is rounded
// down to an even number, 37 to 36, so half of it is a whole pixel.
int LineList::pullSpace() const {
    return qMin(m_pull, kPullThreshold + 20) / 2 * 2;
}

// Top of row 0 in viewport coordinates; it turns negative once the list is scrolled by more than
// the padding.
int LineList::contentTop() const {
    return kPad + pullSpace() - verticalScrollBar()->value();
}

QRect LineList::rowRect(int row) const {
    return {0, contentTop() + row * LineRow::kHeight, viewport()->width(), LineRow::kHeight};
}

int LineList::rowAt(const QPoint& point) const {
    if (point.x() < 0 || point.x() >= viewport()->width()) return -1;
    const int y = point.y() - contentTop();
    // Tested before dividing, because integer division rounds towards zero and a point just above
    // the rows would count as row 0.
    if (y < 0) return -1;
    const int row = y / LineRow::kHeight;
    return row < rowCount() ? row : -1;
}

// At least 1, so the page keys still move in a view lower than one row.
int LineList::rowsPerPage() const {
    return qMax(1, viewport()->height() / LineRow::kHeight);
}

// Works in content coordinates, without the pull gap. A row that is wholly in view leaves the bar
// alone.
void LineList::scrollToRow(int row) {
    if (row < 0 || row >= rowCount()) return;
    QScrollBar* bar = verticalScrollBar();
    const int top = kPad + row * LineRow::kHeight;
    const int bottom = top + LineRow::kHeight;
    // The first and last rows bring their margin along.
    if (top < bar->value())
        bar->setValue(row == 0 ? 0 : top);
    else if (bottom > bar->value() + viewport()->height())
        bar->setValue(bottom - viewport()->height() + (row == rowCount() - 1 ? kPad : 0));
}

void LineList::activateRow(int row) {
    if (row < 0 || row >= rowCount()) return;
    const Line& l = m_lines.at(row);
    emit lineChosen(l.lid.value_or(QString()), l.name.value_or(QString()));
}

// Depends on the row count and the view's height, so it runs after either changes. Rows that fit
// give an empty range.
void LineList::updateScrollRange() {
    const int content = 2 * kPad + rowCount() * LineRow::kHeight;
    const int view = viewport()->height();
    QScrollBar* bar = verticalScrollBar();
    bar->setPageStep(view);
    bar->setRange(0, qMax(0, content - view));
}

void LineList::repaintRow(int row) {
    if (row >= 0 && row < rowCount()) viewport()->update(rowRect(row));
}

void LineList::setHover(int row) {
    if (row == m_hover) return;
    repaintRow(m_hover);
    m_hover = row;
    repaintRow(m_hover);
    // The pointing hand is over rows only, as it is over any button.
    if (row >= 0)
        viewport()->setCursor(Qt::PointingHandCursor);
    else
        viewport()->unsetCursor();
}

// No point means the pointer is outside. A pressed row loses its pressed look when the pointer
// slides off it and regains it on return.
void LineList::hoverAt(const std::optional<QPoint>& point) {
    setHover(point ? rowAt(*point) : -1);
    if (m_pressed >= 0) {
        const bool inside = point && rowAt(*point) == m_pressed;
        if (inside != m_pressedInside) {
            m_pressedInside = inside;
            repaintRow(m_pressed);
        }
    }
}

void LineList::setPull(int distance) {
    if (distance == m_pull) return;
    m_pull = distance;
    // The gap shifts every row, so repainting single rows is not enough.
    viewport()->update();
}

void LineList::paintEvent(QPaintEvent* event) {
    QPainter p(viewport());
    const QRect dirty = event->rect();
    const int width = viewport()->width();
    if (m_pull > 0) {
        // The space that opens above the rows, with a turning refresh sign that becomes solid
        // once letting go would refresh.
        const QRect space(0, kPad - verticalScrollBar()->value(), width, pullSpace());
        p.save();
        // The sign is 24 pixels high and would cover the rows while the gap is still smaller than
        // that.
        p.setClipRect(space);
        p.setRenderHint(QPainter::Antialiasing);
        const qreal progress = qMin(1.0, m_pull / qreal(kPullThreshold));
        // Halfway to the threshold the opacity is 0.35 + 0.25 = 0.6 and the sign has turned 150
        // degrees; near the threshold it approaches 0.85, then jumps to 1.
        p.setOpacity(progress >= 1.0 ? 1.0 : 0.35 + 0.5 * progress);
        p.translate(QRectF(space).center());
        p.rotate(progress * 300);
        Icons::paint(p, Icons::Home::Refresh, QRectF(-12, -12, 24, 24), Qt::white);
        p.restore();
    }
    if (m_lines.isEmpty()) return;
    const int top = contentTop();
    // Limits the loop to rows the dirty area can touch, so a long list costs no more to paint than
    // a short one.
    const int first = qMax(0, (dirty.top() - top) / LineRow::kHeight);
    const int last = qMin(rowCount() - 1, qMax(0, dirty.bottom() - top) / LineRow::kHeight);
    const LineRow painter(layoutDirection(), devicePixelRatioF(), m_latencyShown);
    for (int row = first; row <= last; ++row) {
        const QRect box(0, top + row * LineRow::kHeight, width, LineRow::kHeight);
        // The clamping above yields row 0 even when the dirty area lies wholly in the space over
        // the rows.
        if (!box.intersects(dirty)) continue;
        LineRow::Look look = LineRow::Look::Rest;
        if (row == m_pressed && m_pressedInside)
            look = LineRow::Look::Pressed;
        else if (row == m_hover || (row == m_current && hasFocus()))
            look = LineRow::Look::Lit;
        painter.paint(p, box, m_lines.at(row), isSelected(row), look, latency(row));
    }
}

void LineList::resizeEvent(QResizeEvent* event) {
    QAbstractScrollArea::resizeEvent(event);
    updateScrollRange();
}

// The rows move under a pointer that stands still, so the hovered row is worked out again.
void LineList::scrollContentsBy(int, int) {
    viewport()->update();
    hoverAt(m_pointer);
}

bool LineList::viewportEvent(QEvent* event) {
    if (event->type() == QEvent::Leave) {
        // A position kept after the pointer left would light rows up on the next scroll.
        m_pointer.reset();
        hoverAt(m_pointer);
    }
    return QAbstractScrollArea::viewportEvent(event);
}

void LineList::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return QAbstractScrollArea::mousePressEvent(event);
    event->accept();
    m_pointer = event->position().toPoint();
    m_pressed = rowAt(*m_pointer);
    m_pressedInside = m_pressed >= 0;
    // Not done through setCurrentRow(), which also scrolls and could move the row away from under
    // the pointer before the release.
    if (m_pressed >= 0 && m_pressed != m_current) {
        repaintRow(m_current);
        m_current = m_pressed;
        emit currentRowChanged(m_current);
        announceFocus();
    }
    repaintRow(m_pressed);
    // Only a list at its top can be pulled.
    const QScrollBar* bar = verticalScrollBar();
    // Left unset when the list is scrolled down, and then mouseMoveEvent() starts no pull.
    if (bar->value() == bar->minimum()) m_pressY = qRound(event->globalPosition().y());
    m_pulling = false;
}

void LineList::mouseMoveEvent(QMouseEvent* event) {
    m_pointer = event->position().toPoint();
    if (m_pressY && (event->buttons() & Qt::LeftButton)) {
        const int dy = qRound(event->globalPosition().y()) - *m_pressY;
        // A move of 8 pixels is still a tap; at 9 the pull begins.
        if (!m_pulling && dy > kDragSlop) {
            m_pulling = true;
            // A pull is not a tap: the row under the finger must not fire on release.
            repaintRow(m_pressed);
            m_pressed = -1;
        }
        if (m_pulling) {
            // Dragging back above the start closes the gap but stays a pull, so it can't become a
            // tap again.
            setPull(qMax(0, dy));
            return;
        }
    }
    hoverAt(m_pointer);
}

void LineList::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return QAbstractScrollArea::mouseReleaseEvent(event);
    event->accept();
    m_pointer = event->position().toPoint();
    // Both values are read before the state is cleared, and the signals go out after it, so a slot
    // that calls setLines() meets a list at rest.
    const bool refresh = m_pulling && m_pull > kPullThreshold;
    const int pressed = m_pressed;
    m_pressY.reset();
    m_pulling = false;
    m_pressed = -1;
    setPull(0);
    repaintRow(pressed);
    // Follows setPull(0), as closing the gap changes which row lies under the pointer.
    hoverAt(m_pointer);
    if (refresh)
        emit refreshRequested();
    else if (pressed >= 0 && rowAt(*m_pointer) == pressed)
        activateRow(pressed);
}

void LineList::keyPressEvent(QKeyEvent* event) {
    const int last = rowCount() - 1;
    const int at = m_current;
    switch (event->key()) {
        case Qt::Key_Up:
            // At the first row, or with none current, Up hands the focus to the previous widget.
            if (at <= 0) {
                focusPreviousChild();
                return;
            }
            setCurrentRow(at - 1);
            return;
        case Qt::Key_Down:
            // With no current row, -1 + 1 makes this row 0; on the last row it stays put.
            if (last >= 0) setCurrentRow(qMin(last, at + 1));
            return;
        case Qt::Key_Home:
            if (last >= 0) setCurrentRow(0);
            return;
        case Qt::Key_End:
            setCurrentRow(last);
            return;
        case Qt::Key_PageUp:
            if (last >= 0) setCurrentRow(qMax(0, at - rowsPerPage()));
            return;
        case Qt::Key_PageDown:
            // No current row counts as row 0 here: with 5 rows to a page the first press goes to
            // row 5, or to the last row of a shorter list.
            if (last >= 0) setCurrentRow(qMin(last, qMax(0, at) + rowsPerPage()));
            return;
        case Qt::Key_Return:
        case Qt::Key_Enter:
        case Qt::Key_Space:
            // Holding the key down picks once.
            if (!event->isAutoRepeat()) activateRow(at);
            return;
        default:
            // Escape and the rest go on to the panel.
            event->ignore();
    }
}

void LineList::focusInEvent(QFocusEvent* event) {
    QAbstractScrollArea::focusInEvent(event);
    // A click picks what it lands on; only the keyboard starts at the chosen line and scrolls.
    if (event->reason() != Qt::MouseFocusReason) {
        // A row that was already current is kept when the focus returns.
        if (m_current < 0 && rowCount() > 0) {
            m_current = m_selected >= 0 ? m_selected : 0;
            emit currentRowChanged(m_current);
        }
        scrollToRow(m_current);
    }
    viewport()->update();
    // After the list's own focus event, which Qt sends once this handler returns.
    QMetaObject::invokeMethod(this, &LineList::announceFocus, Qt::QueuedConnection);
}

void LineList::focusOutEvent(QFocusEvent* event) {
    QAbstractScrollArea::focusOutEvent(event);
    // The current row is lit only while the list has focus.
    viewport()->update();
}

void LineList::changeEvent(QEvent* event) {
    // The badges are catalogue texts; the rows mirror with the language.
    if (event->type() == QEvent::LanguageChange || event->type() == QEvent::LayoutDirectionChange)
        viewport()->update();
    QAbstractScrollArea::changeEvent(event);
}

void LineList::announceFocus() {
    // The call queued by focusInEvent() may run after the focus has moved on, so it is checked
    // again here.
    if (!QAccessible::isActive() || !hasFocus() || m_current < 0) return;
    QAccessibleEvent event(this, QAccessible::Focus);
    event.setChild(m_current);
    QAccessible::updateAccessibility(&event);
}

void LineList::announceChecked(int row) {
    if (!QAccessible::isActive() || row < 0 || row >= rowCount()) return;
    QAccessibleInterface* item = QAccessible::queryAccessibleInterface(this)->child(row);
    if (!item) return;
    QAccessible::State changed;
    // Says which state changed and not its new value, so the same event serves a row gaining the
    // mark and one losing it.
    changed.checked = true;
    QAccessibleStateChangeEvent event(item, changed);
    QAccessible::updateAccessibility(&event);
}
