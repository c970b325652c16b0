/*
 * Slides a panel of server lines over its parent and passes the user's wishes on as signals.
 * m_open holds the wanted state and flips as soon as open() or close() is called; the geometry
 * animation follows, and hiding waits until a closing slide has ended. Lines and latency figures
 * go straight to the list, whose signals are forwarded. Escape or a tap on the scrim merely asks
 * to close, so the owner has to answer by calling close().
 */
#include "pages/home/line_panel.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPropertyAnimation>
#include <QSvgRenderer>
#include <QToolButton>

#include "base/debug_log.h"
#include "l10n/s.h"
#include "pages/home/line_list.h"
#include "ui/home_icons.h"
#include "ui/icons.h"
#include "ui/stock_texts.h"
#include "ui/theme.h"

namespace {

// Dims the page beside the open panel; a tap on it closes the panel.
class Scrim : public QWidget {
  public:
    // The scrim is a child of the panel's parent, not of the panel, because it has to cover the
    // page beside it.
    explicit Scrim(LinePanel* panel, QWidget* parent) : QWidget(parent), m_panel(panel) {
        setObjectName(QStringLiteral("linePanelScrim"));
        hide();
    }

  protected:
    void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), QColor(0, 0, 0, 96)); }
    void mousePressEvent(QMouseEvent* e) override {
        // Accepting the press keeps it from travelling on to the page underneath.
        e->accept();
        emit m_panel->closeRequested();
    }

  private:
    LinePanel* m_panel;
};

}  // namespace

LinePanel::LinePanel(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("linePanel"));
    // open() gives focus to the panel itself, and keyPressEvent() then leads the arrow keys on to
    // its children.
    setFocusPolicy(Qt::StrongFocus);
    // The picture covers the whole panel, so a scroll step repaints nothing of the page below.
    setAttribute(Qt::WA_OpaquePaintEvent);
    const Theme theme = customDarkTheme();

    m_scrim = new Scrim(this, parent);

    m_title = new QLabel(this);
    m_title->setObjectName(QStringLiteral("linePanelTitle"));
    m_title->setFont(theme.font({theme.textTheme.headline6.pixelSize, QFont::Medium}));
    m_refresh = new QToolButton(this);
    m_refresh->setObjectName(QStringLiteral("linePanelRefresh"));
    m_refresh->setIcon(Icons::icon(Icons::Home::Refresh, theme.icon, 24));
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
    // A plain child widget fills itself with its palette's Window colour only when this is set;
    // without it the line would not show.
    divider->setAutoFillBackground(true);
    QPalette dp = divider->palette();
    dp.setColor(QPalette::Window, theme.divider);
    divider->setPalette(dp);

    m_list = new LineList(this);
    connect(m_list, &LineList::lineChosen, this, &LinePanel::lineChosen);
    connect(m_list, &LineList::refreshRequested, this, &LinePanel::refreshRequested);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addLayout(header);
    column->addWidget(divider);
    column->addWidget(m_list, 1);

    m_slide = new QPropertyAnimation(this, "geometry", this);
    m_slide->setDuration(kSlideMs);
    m_slide->setEasingCurve(QEasingCurve::OutCubic);
    connect(m_slide, &QPropertyAnimation::finished, this, [this] {
        // stop() does not emit finished, so this runs only when a slide has reached its end. After
        // an opening slide there is nothing to hide.
        if (!m_open) {
            hide();
            m_scrim->hide();
        }
    });

    // An explicit hide keeps the panel from appearing together with its parent.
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
    m_list->setAccessibleName(S().select_line());
}

void LinePanel::changeEvent(QEvent* event) {
    if (event->type() == QEvent::LanguageChange) retranslate();
    QWidget::changeEvent(event);
}

void LinePanel::setLines(const QList<Line>& lines, const std::optional<QString>& selectedLid) {
    m_list->setLines(lines, selectedLid);
}

void LinePanel::setLatencies(bool shown, const QHash<QString, Latency>& figures) {
    m_list->setLatencies(shown, figures);
}

// In a parent 1000 wide the panel is 350 wide at x 650, or at x 0 for right to left. A parent 300
// wide is covered completely.
QRect LinePanel::openGeometry() const {
    const QWidget* p = parentWidget();
    const int w = qMin(kWidth, p->width());
    const int x = p->layoutDirection() == Qt::RightToLeft ? 0 : p->width() - w;
    return {x, 0, w, p->height()};
}

// Same size as openGeometry(), but just past the end edge: x 1000 in a parent 1000 wide, or -350
// for right to left. With equal sizes a slide only moves the panel, so the background picture
// survives every step.
QRect LinePanel::closedGeometry() const {
    const QWidget* p = parentWidget();
    const int w = qMin(kWidth, p->width());
    const int x = p->layoutDirection() == Qt::RightToLeft ? -w : p->width();
    return {x, 0, w, p->height()};
}

void LinePanel::open() {
    if (m_open) return;
    m_open = true;
    VLOG() << "true";
    m_scrim->setGeometry(parentWidget()->rect());
    m_scrim->show();
    // The scrim is raised before the panel, so the panel ends up on top of it.
    m_scrim->raise();
    // Placed outside the edge before it is shown, so it never flashes at an earlier position.
    setGeometry(closedGeometry());
    show();
    raise();
    setFocus();
    // start() does nothing on a running animation, so a closing slide has to be stopped first.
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
    m_slide->stop();
    // Starts from where the panel is now, so closing halfway through the opening slide does not
    // jump.
    m_slide->setStartValue(geometry());
    m_slide->setEndValue(closedGeometry());
    m_slide->start();
    // Focus returns to the page at once, while the panel is still sliding out, so further keys do
    // not land in it.
    if (QWidget* p = parentWidget()) p->setFocus();
    emit openChanged(false);
}

void LinePanel::relayout() {
    m_scrim->setGeometry(parentWidget()->rect());
    // During a slide the next step would overwrite a geometry set here, so only the target moves.
    // A closed panel at rest needs nothing, since open() works out its place afresh.
    if (m_slide->state() == QAbstractAnimation::Running) {
        m_slide->setEndValue(m_open ? openGeometry() : closedGeometry());
    } else if (m_open) {
        setGeometry(openGeometry());
    }
}

void LinePanel::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // Moving the panel does not come through here, so only a real change of size costs a new
    // picture.
    m_background = QPixmap();
}

void LinePanel::paintEvent(QPaintEvent*) {
    QPainter p(this);
    // Compared in device pixels, so a change of scale also renews the picture: 350 by 600 at a
    // ratio of 1.5 needs 525 by 900.
    if (m_background.size() != size() * devicePixelRatioF()) {
        // The picture is redrawn only when the panel's size changes.
        const qreal dpr = devicePixelRatioF();
        m_background = QPixmap(size() * dpr);
        m_background.setDevicePixelRatio(dpr);
        // The panel promises to paint opaquely, so every pixel needs a colour even if the SVG
        // fails to load.
        m_background.fill(QColor(0x2E, 0x2D, 0x3A));
        QPainter bg(&m_background);
        QSvgRenderer svg(QStringLiteral(":/assets/images/item_default.svg"));
        if (svg.isValid()) {
            svg.setAspectRatioMode(Qt::KeepAspectRatioByExpanding);
            // In bands of 64 device lines: Qt hands fills taller than about 96 lines to worker
            // threads, and on a busy machine the first opening then waits for them.
            const int band = qMax(1, int(64 / dpr));
            // Each pass draws the whole picture clipped to one band. At a ratio of 2 a band is 32
            // logical pixels; the lower limit of 1 keeps the step from becoming zero and the loop
            // from never ending.
            for (int y = 0; y < height(); y += band) {
                bg.setClipRect(QRect(0, y, width(), band));
                svg.render(&bg, QRectF(rect()));
            }
        }
    }
    p.drawPixmap(0, 0, m_background);
}

bool LinePanel::focusNextPrevChild(bool next) {
    if (!m_open) return QWidget::focusNextPrevChild(next);
    // The panel is made after the rest of the window, so the window's own chain would leave
    // it; it sits above everything while open.
    QList<QWidget*> chain{m_refresh, m_list};
    chain.removeIf([](QWidget* w) { return !w->isVisible() || !w->isEnabled(); });
    if (chain.isEmpty()) return false;
    const int at = chain.indexOf(QApplication::focusWidget());
    const int n = int(chain.size());
    // Adding n keeps the remainder from going negative. With both widgets in the chain, Tab on the
    // list gives (1 + 1 + 2) % 2 = 0, the refresh button, and Shift+Tab there gives (0 - 1 + 2) %
    // 2 = 1, the list. When the panel itself has focus, at is -1 and the walk starts at the first
    // or last entry.
    const int to = at < 0 ? (next ? 0 : n - 1) : (at + (next ? 1 : -1) + n) % n;
    chain.at(to)->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
    return true;
}

// Keys that a focused child ignores arrive here too, so Escape can also work from inside the
// panel.
void LinePanel::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
        case Qt::Key_Escape:
            event->accept();
            emit closeRequested();
            return;
        // Just opened, the panel itself holds focus: the arrows lead into it.
        case Qt::Key_Down:
            m_list->setFocus(Qt::TabFocusReason);
            return;
        case Qt::Key_Up:
            m_refresh->setFocus(Qt::BacktabFocusReason);
            return;
        default:
            QWidget::keyPressEvent(event);
    }
}
