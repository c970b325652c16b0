/*
 * Slides a list of server lines over its parent with a dimming scrim behind it, and turns taps,
 * keys and downward pulls into signals. Closing, choosing and refreshing are only reported, so
 * nothing changes until the owner calls back with close or setLines. m_open flips before a slide
 * starts and decides where it ends, so a closed panel stays visible until the animation finishes.
 * One event filter on the rows, the list body and the viewport tracks the pull through m_pressY,
 * m_pulling and m_pull. The parent must not be null, because both resting places are computed from
 * it.
 */
#include "widget/line_panel.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPropertyAnimation>
#include <QScrollArea>
#include <QScrollBar>
#include <QSvgRenderer>
#include <QToolButton>

#include "app/stock_texts.h"
#include "app/theme.h"
#include "l10n/s.h"
#include "util/debug_log.h"
#include "widget/home_icons.h"
#include "widget/line_row.h"

namespace {

constexpr int kDragSlop = 8;  // movement below this is still a tap

// Dims the page beside the open panel; a tap on it closes the panel.
class Scrim : public QWidget {
  public:
    explicit Scrim(LinePanel* panel, QWidget* parent) : QWidget(parent), m_panel(panel) {
        setObjectName(QStringLiteral("linePanelScrim"));
        hide();
    }

  protected:
    void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), QColor(0, 0, 0, 96)); }
    void mousePressEvent(QMouseEvent* e) override {
        e->accept();
        emit m_panel->closeRequested();
    }

  private:
    LinePanel* m_panel;
};

// The space that opens above the rows while the list is pulled, with a turning refresh sign
// that becomes solid once letting go would refresh.
class PullIndicator : public QWidget {
  public:
    explicit PullIndicator(QWidget* parent) : QWidget(parent) { setFixedHeight(0); }
    void setPull(int pull) {
        m_pull = pull;
        // Capped at 80 and rounded down to an even number, so the centre used for painting falls
        // on a whole pixel: a pull of 61 gives 60, a pull of 95 gives 80. m_pull itself stays
        // uncapped.
        setFixedHeight(qMin(pull, LinePanel::kPullThreshold + 20) / 2 * 2);
        update();
    }

  protected:
    void paintEvent(QPaintEvent*) override {
        if (m_pull <= 0) return;
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // At a pull of 30 the progress is 0.5, which gives an opacity of 0.6 and a turn of 150
        // degrees. The opacity nears 0.85 just below the threshold and then jumps to 1, so
        // reaching it is visible.
        const qreal progress = qMin(1.0, m_pull / qreal(LinePanel::kPullThreshold));
        p.setOpacity(progress >= 1.0 ? 1.0 : 0.35 + 0.5 * progress);
        p.translate(width() / 2.0, height() / 2.0);
        p.rotate(progress * 300);
        HomeIcons::paint(p, HomeIcons::Kind::Refresh, QRectF(-12, -12, 24, 24), Qt::white);
    }

  private:
    int m_pull = 0;
};

}  // namespace

LinePanel::LinePanel(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("linePanel"));
    setFocusPolicy(Qt::StrongFocus);
    const Theme theme = customDarkTheme();

    // A child of the parent rather than of the panel, so it can cover the page beside the panel;
    // open() then has to stack the two.
    m_scrim = new Scrim(this, parent);

    m_title = new QLabel(this);
    m_title->setObjectName(QStringLiteral("linePanelTitle"));
    m_title->setFont(theme.font({theme.textTheme.headline6.pixelSize, QFont::Medium}));
    m_refresh = new QToolButton(this);
    m_refresh->setObjectName(QStringLiteral("linePanelRefresh"));
    m_refresh->setIcon(HomeIcons::icon(HomeIcons::Kind::Refresh, 24, theme.icon));
    m_refresh->setIconSize(QSize(24, 24));
    m_refresh->setAutoRaise(true);
    m_refresh->setCursor(Qt::PointingHandCursor);
    connect(m_refresh, &QToolButton::clicked, this, &LinePanel::refreshRequested);

    auto* header = new QHBoxLayout;
    header->setContentsMargins(16, 12, 8, 12);
    header->addWidget(m_title, 1);
    header->addWidget(m_refresh);

    auto* divider = new QWidget(this);
    divider->setFixedHeight(1);
    divider->setAutoFillBackground(true);
    QPalette dp = divider->palette();
    dp.setColor(QPalette::Window, theme.divider);
    divider->setPalette(dp);

    m_scroll = new QScrollArea(this);
    m_scroll->setObjectName(QStringLiteral("lineList"));
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setStyleSheet(QStringLiteral(
        "QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"));
    m_listBody = new QWidget;
    m_listLayout = new QVBoxLayout(m_listBody);
    m_listLayout->setContentsMargins(0, 4, 0, 4);
    m_listLayout->setSpacing(0);
    m_pullIndicator = new PullIndicator(m_listBody);
    m_listLayout->addWidget(m_pullIndicator);
    // The stretch stays the last item and keeps a short list at the top; setLines inserts each row
    // just before it.
    m_listLayout->addStretch(1);
    m_scroll->setWidget(m_listBody);
    // Presses on empty space may land on the viewport or on the list body, so both are watched;
    // rows get the same filter in setLines.
    m_scroll->viewport()->installEventFilter(this);
    m_listBody->installEventFilter(this);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addLayout(header);
    column->addWidget(divider);
    column->addWidget(m_scroll, 1);

    m_slide = new QPropertyAnimation(this, "geometry", this);
    m_slide->setDuration(kSlideMs);
    m_slide->setEasingCurve(QEasingCurve::OutCubic);
    // Hiding waits for the end of the closing slide. The check on m_open leaves the panel and
    // scrim shown when it was an opening slide that finished.
    connect(m_slide, &QPropertyAnimation::finished, this, [this] {
        if (!m_open) {
            hide();
            m_scrim->hide();
        }
    });

    hide();
    retranslate();
}

LinePanel::~LinePanel() {
    m_slide->stop();
}

void LinePanel::retranslate() {
    m_title->setText(S().select_line());
    m_refresh->setAccessibleName(StockTexts::refresh());
    m_refresh->setToolTip(StockTexts::refresh());
}

void LinePanel::changeEvent(QEvent* event) {
    if (event->type() == QEvent::LanguageChange) retranslate();
    QWidget::changeEvent(event);
}

void LinePanel::setLines(const QList<Line>& lines, const std::optional<QString>& selectedLid) {
    // Rows are rebuilt whole: a list is a handful of lines and changes only on refresh.
    const bool hadFocus = m_listBody->isAncestorOf(QApplication::focusWidget());
    // Deletion is deferred because this may run from inside a row's own clicked signal, and that
    // row must outlive the call.
    for (LineRow* row : std::as_const(m_rows)) row->deleteLater();
    m_rows.clear();
    for (const Line& line : lines) {
        // The first test matters: with no selection, a line that has no lid would otherwise
        // compare equal and be marked.
        auto* row = new LineRow(line, selectedLid && line.lid == selectedLid, m_listBody);
        row->installEventFilter(this);
        connect(row, &LineRow::clicked, this, [this, row] {
            emit lineChosen(row->line().lid.value_or(QString()),
                            row->line().name.value_or(QString()));
        });
        m_listLayout->insertWidget(m_listLayout->count() - 1, row);
        m_rows << row;
    }
    // The focused row is about to be deleted, so keyboard focus moves to the first new one instead
    // of being lost.
    if (hadFocus && !m_rows.isEmpty()) m_rows.first()->setFocus();
}

QRect LinePanel::openGeometry() const {
    const QWidget* p = parentWidget();
    // A parent 1000 wide gives x = 650 and the full 350; a parent 300 wide gives x = 0 and a panel
    // as wide as the parent.
    const int w = qMin(kWidth, p->width());
    const int x = p->layoutDirection() == Qt::RightToLeft ? 0 : p->width() - w;
    return {x, 0, w, p->height()};
}

QRect LinePanel::closedGeometry() const {
    const QWidget* p = parentWidget();
    const int w = qMin(kWidth, p->width());
    // Just outside the edge the panel belongs to: x = 1000 for a parent 1000 wide, or -350 in a
    // right-to-left layout.
    const int x = p->layoutDirection() == Qt::RightToLeft ? -w : p->width();
    return {x, 0, w, p->height()};
}

void LinePanel::open() {
    if (m_open) return;
    m_open = true;
    VLOG() << "true";
    m_scrim->setGeometry(parentWidget()->rect());
    m_scrim->show();
    // The scrim is raised first and the panel after it; the other order would dim the panel and
    // take its clicks.
    m_scrim->raise();
    setGeometry(closedGeometry());
    show();
    raise();
    // Focus on the panel itself makes Escape work at once and lets the first Tab enter the chain
    // in focusNextPrevChild.
    setFocus();
    m_slide->stop();
    m_slide->setStartValue(closedGeometry());
    m_slide->setEndValue(openGeometry());
    m_slide->start();
    emit openChanged(true);
}

void LinePanel::close() {
    if (!m_open) return;
    m_open = false;
    VLOG() << "false";
    setPull(0);
    // Forgets a pull in progress, so later moves and the release no longer count towards a
    // refresh.
    m_pressY.reset();
    m_slide->stop();
    // Starts from the current place, not the open one, so closing during the opening slide turns
    // back without a jump.
    m_slide->setStartValue(geometry());
    m_slide->setEndValue(closedGeometry());
    m_slide->start();
    if (QWidget* p = parentWidget()) p->setFocus();
    emit openChanged(false);
}

void LinePanel::relayout() {
    m_scrim->setGeometry(parentWidget()->rect());
    if (m_slide->state() == QAbstractAnimation::Running) {
        // A running slide is only given a new target. An idle closed panel needs nothing, since
        // open() computes its geometry afresh.
        m_slide->setEndValue(m_open ? openGeometry() : closedGeometry());
    } else if (m_open) {
        setGeometry(openGeometry());
    }
}

void LinePanel::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    m_background = QPixmap();
}

void LinePanel::paintEvent(QPaintEvent*) {
    QPainter p(this);
    // Compared in device pixels, so a change of pixel ratio also causes a redraw, as does the null
    // pixmap left by resizeEvent.
    if (m_background.size() != size() * devicePixelRatioF()) {
        // The picture is redrawn only when the panel's size changes.
        const qreal dpr = devicePixelRatioF();
        m_background = QPixmap(size() * dpr);
        m_background.setDevicePixelRatio(dpr);
        m_background.fill(QColor(0x2E, 0x2D, 0x3A));
        QPainter bg(&m_background);
        QSvgRenderer svg(QStringLiteral(":/assets/images/item_default.svg"));
        if (svg.isValid()) {
            // Fills the whole panel without distortion and lets the excess be cut off; if the
            // picture cannot be loaded, the plain fill remains.
            svg.setAspectRatioMode(Qt::KeepAspectRatioByExpanding);
            svg.render(&bg, QRectF(rect()));
        }
    }
    p.drawPixmap(0, 0, m_background);
}

bool LinePanel::focusNextPrevChild(bool next) {
    if (!m_open) return QWidget::focusNextPrevChild(next);
    // Rows are made after the rest of the window, so the window's own chain would leave the
    // panel; the panel sits above everything while open.
    QList<QWidget*> chain{m_refresh};
    for (LineRow* row : std::as_const(m_rows)) chain << row;
    chain.removeIf([](QWidget* w) { return !w->isVisible() || !w->isEnabled(); });
    if (chain.isEmpty()) return false;
    const int at = chain.indexOf(QApplication::focusWidget());
    const int n = int(chain.size());
    // Wraps at both ends; adding n keeps the value from going negative. With four entries, forward
    // from 3 gives 0 and back from 0 gives 3. When focus is outside the chain, as right after
    // opening, it enters at the first or last entry.
    const int to = at < 0 ? (next ? 0 : n - 1) : (at + (next ? 1 : -1) + n) % n;
    chain.at(to)->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
    if (to > 0) m_scroll->ensureWidgetVisible(chain.at(to));
    return true;
}

void LinePanel::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape) {
        event->accept();
        emit closeRequested();
        return;
    }
    QWidget::keyPressEvent(event);
}

bool LinePanel::atTop() const {
    const QScrollBar* bar = m_scroll->verticalScrollBar();
    // Also true when the list is too short to scroll, so a pull works there too.
    return bar->value() == bar->minimum();
}

void LinePanel::setPull(int distance) {
    if (distance == m_pull) return;
    m_pull = distance;
    static_cast<PullIndicator*>(m_pullIndicator)->setPull(distance);
}

bool LinePanel::eventFilter(QObject* watched, QEvent* event) {
    auto* row = qobject_cast<LineRow*>(watched);
    switch (event->type()) {
        case QEvent::MouseButtonPress: {
            auto* e = static_cast<QMouseEvent*>(event);
            if (e->button() != Qt::LeftButton || !atTop()) break;
            // Global coordinates, because the rows move down as the indicator grows and a position
            // relative to them would shift with it.
            m_pressY = qRound(e->globalPosition().y());
            m_pulling = false;
            // Rows take the press themselves (a tap); empty space takes it here so the drag
            // follows.
            return row == nullptr;
        }
        case QEvent::MouseMove: {
            if (!m_pressY) break;
            auto* e = static_cast<QMouseEvent*>(event);
            const int dy = qRound(e->globalPosition().y()) - *m_pressY;
            // With a press at y = 300, 308 is still a tap and 309 starts a pull of 9. Once started
            // it stays a pull, even if the pointer goes back up to a distance of 0.
            if (!m_pulling && dy > kDragSlop) {
                m_pulling = true;
                // A pull is not a tap: the row under the finger must not fire on release.
                if (row) row->setDown(false);
            }
            if (!m_pulling) break;
            setPull(qMax(0, dy));
            // Kept from the row, which would otherwise go down again while the pointer is over it.
            return true;
        }
        case QEvent::MouseButtonRelease: {
            if (!m_pressY) break;
            const bool wasPull = m_pulling;
            // Read before setPull(0) clears the distance. A pull of exactly 60 does not refresh,
            // 61 does.
            const bool refresh = wasPull && m_pull > kPullThreshold;
            m_pressY.reset();
            m_pulling = false;
            setPull(0);
            if (refresh) emit refreshRequested();
            if (wasPull) return true;
            break;
        }
        default:
            break;
    }
    return QWidget::eventFilter(watched, event);
}
