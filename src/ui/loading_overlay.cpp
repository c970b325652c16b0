/*
 * Covers its parent with a dimmed layer and a turning arc while Feedback reports loading. The
 * loadingChanged signal drives setShown(), and the resulting show and hide events start and stop
 * the animation, the application-wide event filter and the focus hand-over together. Input aimed
 * at the blocked widget or its descendants is swallowed by the filter; input that reaches the
 * overlay itself is accepted by its own handlers.
 */
#include "ui/loading_overlay.h"

#include <QApplication>
#include <QKeyEvent>
#include <QPainter>
#include <QShortcut>
#include <QVariantAnimation>

#include "event/feedback.h"
#include "ui/stock_texts.h"
#include "ui/theme.h"

namespace {
constexpr int kCardSize = 88;
constexpr int kSpinnerSize = 40;
}  // namespace

LoadingOverlay::LoadingOverlay(QWidget* blocked, QWidget* parent)
    : QWidget(parent), m_blocked(blocked) {
    setObjectName(QStringLiteral("loadingOverlay"));
    setAttribute(Qt::WA_NoSystemBackground);
    setFocusPolicy(Qt::StrongFocus);
    setAccessibleName(StockTexts::loading());

    m_spin = new QVariantAnimation(this);
    m_spin->setStartValue(0.0);
    m_spin->setEndValue(1.0);
    m_spin->setDuration(1400);
    m_spin->setLoopCount(-1);
    connect(m_spin, &QVariantAnimation::valueChanged, this, qOverload<>(&QWidget::update));

    Feedback& feedback = Feedback::instance();
    connect(&feedback, &Feedback::loadingChanged, this, &LoadingOverlay::setShown);
    // An explicit hide keeps Qt from showing this child along with its parent.
    QWidget::setVisible(false);
    // The signal reports only changes, so loading that began before this object existed must be
    // picked up here.
    if (feedback.loadingVisible()) setShown(true);
}

LoadingOverlay::~LoadingOverlay() {
    // Covers destruction while still shown, when this class's hideEvent() has not had its turn to
    // remove the filter.
    if (m_filtering) qApp->removeEventFilter(this);
}

bool LoadingOverlay::animating() const {
    return m_spin->state() == QAbstractAnimation::Running;
}

void LoadingOverlay::setShown(bool shown) {
    // Stacking is fixed by the root view (pages, then this, then the message bar), so a
    // message stays readable above the dimmed page.
    if (shown && parentWidget()) setGeometry(parentWidget()->rect());
    setVisible(shown);
}

void LoadingOverlay::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    m_spin->start();
    // Show events can also come from the window system, so the flag keeps installing and removing
    // the filter in pairs.
    if (!m_filtering) {
        qApp->installEventFilter(this);
        m_filtering = true;
    }
    // Park the keyboard on the overlay so typing cannot reach the page underneath.
    QWidget* focus = QApplication::focusWidget();
    if (focus && focus != this && isUnderBlocked(focus)) m_focusBefore = focus;
    setFocus(Qt::OtherFocusReason);
}

void LoadingOverlay::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    m_spin->stop();
    if (m_filtering) {
        qApp->removeEventFilter(this);
        m_filtering = false;
    }
    // A spontaneous hide, such as minimising the window, does not mean loading has ended, so the
    // page does not get the focus then.
    if (m_focusBefore && !event->spontaneous()) m_focusBefore->setFocus(Qt::OtherFocusReason);
    m_focusBefore.clear();
}

void LoadingOverlay::changeEvent(QEvent* event) {
    if (event->type() == QEvent::LanguageChange) setAccessibleName(StockTexts::loading());
    QWidget::changeEvent(event);
}

bool LoadingOverlay::isUnderBlocked(QObject* object) const {
    if (!m_blocked) return false;
    // Shortcuts are QObjects owned by a widget; judge them by their owner.
    if (auto* shortcut = qobject_cast<QShortcut*>(object)) object = shortcut->parent();
    auto* widget = qobject_cast<QWidget*>(object);
    // isAncestorOf() is false for the widget itself, hence the separate comparison. It is also
    // false across windows, so a separate dialog owned by a page keeps its input.
    return widget && (widget == m_blocked || m_blocked->isAncestorOf(widget));
}

bool LoadingOverlay::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
        case QEvent::ShortcutOverride:
        case QEvent::Shortcut:
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::Wheel:
        case QEvent::TouchBegin:
            if (isVisible() && isUnderBlocked(watched)) return true;
            break;
        default:
            break;
    }
    return QWidget::eventFilter(watched, event);
}

bool LoadingOverlay::focusNextPrevChild(bool) {
    // Claiming the Tab key as handled, without moving the focus, keeps it on the overlay.
    return true;
}

void LoadingOverlay::mousePressEvent(QMouseEvent* event) {
    // An ignored mouse event would travel on to the parent widget.
    event->accept();
}

void LoadingOverlay::keyPressEvent(QKeyEvent* event) {
    event->accept();
}

void LoadingOverlay::paintEvent(QPaintEvent*) {
    const Theme theme = customDarkTheme();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.fillRect(rect(), QColor(0, 0, 0, 110));

    QRectF card(0, 0, kCardSize, kCardSize);
    card.moveCenter(QRectF(rect()).center());
    p.setPen(Qt::NoPen);
    p.setBrush(theme.card);
    p.drawRoundedRect(card, 12, 12);

    // An arc that turns and breathes, like the usual indeterminate indicator.
    const qreal t = m_spin->currentValue().toReal();
    // The sweep grows from 60 degrees at t = 0 to 270 at t = 0.5 and shrinks back to 60 at t = 1.
    const qreal sweep = 60 + 210 * (t < 0.5 ? t * 2 : (1 - t) * 2);
    // Two whole turns per cycle, so the jump of t from 1 to 0 does not show. At t = 0.25 the start
    // is -180 and the sweep 165; negative angles run clockwise.
    const qreal start = -t * 720;
    QRectF ring(0, 0, kSpinnerSize, kSpinnerSize);
    ring.moveCenter(card.center());
    QPen track(QColor(255, 255, 255, 40), 4);
    p.setPen(track);
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(ring);
    QPen arc(theme.cursor.lighter(140), 4, Qt::SolidLine, Qt::RoundCap);
    p.setPen(arc);
    p.drawArc(ring, int(start * 16), int(-sweep * 16));
}
