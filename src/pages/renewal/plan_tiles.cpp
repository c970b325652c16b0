/*
 * Paints plans as square picture tiles and arranges them in a wrapping grid whose cell size comes
 * from the top-level window. PlanTileFlow::setPlans hands each Plan to a PlanTile, which keeps two
 * text lines and a checked flag; relayout then places the squares and fixes the flow's height. A
 * click travels the other way: the flow re-emits it as tapped with the tile's position, and the
 * highlight moves only when setPlans runs again with new checked flags. Resizing the flow, showing
 * it or resizing the watched window leads back to relayout.
 */
#include "pages/renewal/plan_tiles.h"

#include <QEvent>
#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>
#include <QSvgRenderer>

#include "pages/renewal/renewal_state.h"
#include "ui/choice_button_accessible.h"
#include "ui/interaction_fill.h"

namespace {

constexpr qreal kTileRadius = 5;

// Both renderers are function statics: the pictures are loaded on the first call and then shared
// by all tiles.
QSvgRenderer& tilePicture(bool selected) {
    static QSvgRenderer chosen(QStringLiteral(":/assets/images/item_selected.svg"));
    static QSvgRenderer plain(QStringLiteral(":/assets/images/item_default.svg"));
    return selected ? chosen : plain;
}

// Draws the picture over `target` keeping its proportions, cropped to fill it.
void drawCovering(QPainter& p, QSvgRenderer& svg, const QRectF& target) {
    QSizeF picture = svg.defaultSize();
    // A picture without a usable default size cannot be scaled in proportion, so the target's size
    // stands in. A 200 x 100 picture on an 80 x 80 target becomes 160 x 80 and is centred, so 40
    // px hang over on the left and on the right; the caller's clip path cuts them off.
    if (picture.isEmpty()) picture = target.size();
    picture.scale(target.size(), Qt::KeepAspectRatioByExpanding);
    QRectF at(QPointF(), picture);
    at.moveCenter(target.center());
    svg.render(&p, at);
}

}  // namespace

PlanTile::PlanTile(QWidget* parent) : QAbstractButton(parent) {
    setObjectName(QStringLiteral("planTile"));
    setAttribute(Qt::WA_Hover);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    setCheckable(true);
    // Picked like a click, not toggled: the page decides which plan is highlighted.
    exposeAsChoice(this);
}

void PlanTile::setPlan(const Plan& plan) {
    m_amount = RenewalState::amountText(plan);
    m_lifetime = RenewalState::lifetimeText(plan);
    // The accessible name is the button's text: both lines, read as one.
    QStringList parts;
    for (const QString& part : {m_amount, m_lifetime}) {
        if (!part.isEmpty()) parts << part;
    }
    setText(parts.join(QStringLiteral(", ")));
    // A plan without a checked value counts as not selected. The empty nextCheckState stops clicks
    // from toggling the tile, but not this direct call.
    setChecked(plan.checked.value_or(false));
    update();
}

void PlanTile::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath clip;
    clip.addRoundedRect(QRectF(rect()), kTileRadius, kTileRadius);
    p.setClipPath(clip);
    drawCovering(p, tilePicture(isChecked()), QRectF(rect()));
    p.fillRect(rect(), interactionFill(*this));

    QFont big = font();
    big.setPointSizeF(16);
    QFont small = font();
    small.setPointSizeF(12);
    const QFontMetrics bigMetrics(big);
    const QFontMetrics smallMetrics(small);
    const int total = bigMetrics.height() + smallMetrics.height();
    // The two lines are centred as one block: with heights 26 and 20 in a 100 px tile, the first
    // starts at 27 and the second at 53.
    const int top = (height() - total) / 2;
    p.setPen(Qt::white);
    const int inset = 4;
    const QRect line1(inset, top, width() - 2 * inset, bigMetrics.height());
    const QRect line2(inset, top + bigMetrics.height(), width() - 2 * inset, smallMetrics.height());
    p.setFont(big);
    p.drawText(line1, Qt::AlignCenter,
               bigMetrics.elidedText(m_amount, Qt::ElideRight, line1.width()));
    p.setFont(small);
    p.drawText(line2, Qt::AlignCenter,
               smallMetrics.elidedText(m_lifetime, Qt::ElideRight, line2.width()));
}

void PlanTile::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        click();
        return;
    }
    QAbstractButton::keyPressEvent(event);
}

PlanTileFlow::PlanTileFlow(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("planTiles"));
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

void PlanTileFlow::setPlans(const QList<Plan>& plans) {
    // Each tile's click handler holds its index, which stays right because a new count replaces
    // all tiles. A tap that only moves the highlight keeps the count, so the tile still emitting
    // clicked is not deleted under its own signal and keeps the keyboard focus.
    if (plans.size() != m_tiles.size()) {
        qDeleteAll(m_tiles);
        m_tiles.clear();
        for (int i = 0; i < plans.size(); ++i) {
            auto* tile = new PlanTile(this);
            connect(tile, &QAbstractButton::clicked, this, [this, i] { emit tapped(i); });
            m_tiles << tile;
            // A child created under a parent that is already visible stays hidden until it is
            // shown explicitly.
            tile->show();
        }
    }
    for (int i = 0; i < plans.size(); ++i) m_tiles.at(i)->setPlan(plans.at(i));
    relayout();
}

int PlanTileFlow::tileSide() const {
    const QWidget* w = window();
    // A flow without a parent is its own window and measures itself. The lower bound of 1 keeps
    // the division in columnsFor valid while the width is still below 5.
    const int windowWidth = w && w != this ? w->width() : width();
    return qMax(1, windowWidth / 5);
}

int PlanTileFlow::columnsFor(int width) const {
    return qMax(1, width / tileSide());
}

int PlanTileFlow::heightForWidth(int width) const {
    if (m_tiles.isEmpty()) return 0;
    const int columns = columnsFor(width);
    // Rounds up so that a partly filled row counts: 7 tiles in 4 columns give (7 + 3) / 4 = 2
    // rows, and with 80 px tiles a height of 2 * 80 + 15 = 175.
    const int rows = int((m_tiles.size() + columns - 1) / columns);
    return rows * tileSide() + (rows - 1) * kRowGap;
}

QSize PlanTileFlow::sizeHint() const {
    return {tileSide(), heightForWidth(width())};
}

void PlanTileFlow::relayout() {
    const int side = tileSide();
    const int columns = columnsFor(width());
    for (int i = 0; i < m_tiles.size(); ++i) {
        const int row = i / columns;
        const int column = i % columns;
        m_tiles.at(i)->setGeometry(column * side, row * (side + kRowGap), side, side);
    }
    const int h = heightForWidth(width());
    // Fixing the height can trigger resizeEvent, which calls relayout again; skipping the call
    // once the height is in place ends that loop. The minimumHeight test covers a height that
    // already matches by chance but has not been fixed yet.
    if (h != height() || minimumHeight() != h) setFixedHeight(h);
    updateGeometry();
}

void PlanTileFlow::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    relayout();
}

void PlanTileFlow::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // The tiles are sized by the window, which may change when the page is re-parented.
    QWidget* w = window();
    if (w != m_watchedWindow) {
        if (m_watchedWindow) m_watchedWindow->removeEventFilter(this);
        // When the flow is itself the window, resizeEvent is enough and no filter is installed.
        m_watchedWindow = w != this ? w : nullptr;
        if (m_watchedWindow) m_watchedWindow->installEventFilter(this);
    }
    relayout();
}

bool PlanTileFlow::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_watchedWindow && event->type() == QEvent::Resize) relayout();
    return QWidget::eventFilter(watched, event);
}
