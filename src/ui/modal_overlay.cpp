/*
 * Lays a dimming layer with a centred card over the anchor's window and keeps input on it until it
 * closes. Callers fill the card's layout first and then call open(), which sizes the card to that
 * content. dismiss() and finish() both end in closeNow(), and only dismiss() emits the signal. An
 * event filter on the window keeps the layer covering it through resizes.
 */
#include "ui/modal_overlay.h"

#include <QApplication>
#include <QKeyEvent>
#include <QPainter>
#include <QVBoxLayout>

ModalOverlay::ModalOverlay(QWidget* anchor)
    : QWidget(anchor ? anchor->window() : nullptr), m_window(anchor ? anchor->window() : nullptr) {
    setObjectName(QStringLiteral("modalOverlay"));
    setAttribute(Qt::WA_NoSystemBackground);
    setFocusPolicy(Qt::StrongFocus);
    hide();

    m_card = new QWidget(this);
    m_card->setObjectName(QStringLiteral("modalCard"));
    m_card->setAttribute(Qt::WA_StyledBackground);
    setCardRadius(4);
    m_cardLayout = new QVBoxLayout(m_card);
    m_cardLayout->setContentsMargins(0, 24, 0, 8);
    m_cardLayout->setSpacing(0);

    if (m_window) m_window->installEventFilter(this);
}

ModalOverlay::~ModalOverlay() {
    if (m_window) m_window->removeEventFilter(this);
}

void ModalOverlay::setCardRadius(int px) {
    m_card->setStyleSheet(
        QStringLiteral("#modalCard { background: #424242; border-radius: %1px; }").arg(px));
}

void ModalOverlay::open() {
    if (m_window) setGeometry(m_window->rect());
    // Read before the layer takes the focus, so that closeNow() can give it back.
    m_focusBefore = QApplication::focusWidget();
    show();
    raise();
    // The card sizes to its content, no wider than the window allows.
    m_card->setMaximumWidth(qMax(280, width() - 80));
    m_card->adjustSize();
    m_card->move((width() - m_card->width()) / 2, (height() - m_card->height()) / 2);
    // The layer itself takes the focus: Escape works at once, Tab steps into the card, and no
    // control looks selected before the user moves.
    setFocus(Qt::PopupFocusReason);
}

void ModalOverlay::dismiss() {
    if (m_closed) return;
    closeNow();
    // Emitting after closeNow() is possible because deleteLater() leaves the object alive until
    // control returns to the event loop.
    emit dismissed();
}

void ModalOverlay::finish() {
    if (m_closed) return;
    closeNow();
}

void ModalOverlay::closeNow() {
    // Set first and never reset: it turns later dismiss() or finish() calls into no-ops while
    // deletion is pending, so an instance serves for one showing.
    m_closed = true;
    hide();
    if (m_focusBefore) m_focusBefore->setFocus(Qt::OtherFocusReason);
    deleteLater();
}

void ModalOverlay::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), QColor(0, 0, 0, 138));
}

void ModalOverlay::mousePressEvent(QMouseEvent* event) {
    // Presses on the card's own controls never get here; this is the layer around it.
    if (!m_card->geometry().contains(event->position().toPoint()) && m_outsideCloses) {
        dismiss();
    }
    event->accept();
}

void ModalOverlay::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape) {
        escapePressed();
        event->accept();
        return;
    }
    // Keys never leak to the page underneath.
    event->accept();
}

bool ModalOverlay::focusNextPrevChild(bool next) {
    QList<QWidget*> chain;
    // The order follows the object tree, not setTabOrder(), so the order in which controls are
    // created matters.
    for (QWidget* w : m_card->findChildren<QWidget*>()) {
        if (w->isVisibleTo(this) && w->isEnabled() && (w->focusPolicy() & Qt::TabFocus)) {
            chain << w;
        }
    }
    if (chain.isEmpty()) return true;
    const int at = chain.indexOf(QApplication::focusWidget());
    const int count = int(chain.size());
    // While the layer has the focus, at is -1 and Tab goes to the first control, Shift+Tab to the
    // last. Adding count - 1 steps back without going negative: from 0 of 3, (0 + 2) % 3 = 2.
    const int to = at < 0 ? (next ? 0 : count - 1) : (at + (next ? 1 : count - 1)) % count;
    chain.at(to)->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
    return true;
}

bool ModalOverlay::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_window && event->type() == QEvent::Resize && isVisible()) {
        setGeometry(m_window->rect());
        m_card->move((width() - m_card->width()) / 2, (height() - m_card->height()) / 2);
    }
    // The resize is only observed; the window still receives it.
    return QWidget::eventFilter(watched, event);
}
