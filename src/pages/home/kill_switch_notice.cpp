/*
 * Shows a red card with one message and two outlined buttons, whose clicks leave as signals for
 * the owner to act on. It starts hidden, and its texts are set in one place, at construction and
 * again on a language change.
 */
#include "pages/home/kill_switch_notice.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>

#include "l10n/s.h"
#include "pages/home/notice_card.h"
#include "ui/theme.h"

namespace {

QPushButton* pill(const QString& name, QWidget* parent) {
    auto* b = new QPushButton(parent);
    b->setObjectName(name);
    b->setCursor(Qt::PointingHandCursor);
    b->setFont(customDarkTheme().font({13, QFont::Medium}));
    // The fills are translucent white, so the card's red shows through, and keyboard focus looks
    // the same as hover.
    b->setStyleSheet(
        QStringLiteral("QPushButton { color: white; background: transparent; border: 1px solid "
                       "rgba(255,255,255,200); border-radius: 12px; padding: 4px 14px; }"
                       "QPushButton:hover, QPushButton:focus { background: rgba(255,255,255,28); }"
                       "QPushButton:pressed { background: rgba(255,255,255,46); }"));
    return b;
}

}  // namespace

KillSwitchNotice::KillSwitchNotice(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("killSwitchNotice"));
    setMaximumWidth(kMaxWidth);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
    m_label = NoticeCard::makeLabel(this, QStringLiteral("killSwitchNoticeText"));
    m_reconnect = pill(QStringLiteral("killSwitchReconnect"), this);
    m_disconnect = pill(QStringLiteral("killSwitchDisconnect"), this);
    connect(m_reconnect, &QPushButton::clicked, this, &KillSwitchNotice::reconnectRequested);
    connect(m_disconnect, &QPushButton::clicked, this, &KillSwitchNotice::disconnectRequested);

    NoticeCard::makeRow(this, m_label, {m_reconnect, m_disconnect}, 10);
    hide();
    // Needs the label and both buttons, so it runs after they are made.
    retranslate();
}

void KillSwitchNotice::retranslate() {
    const S s;
    m_label->setText(s.kill_switch_blocking());
    m_reconnect->setText(s.kill_switch_reconnect());
    m_disconnect->setText(s.kill_switch_disconnect());
    // Gives screen readers the message as the name of the card itself.
    setAccessibleName(m_label->text());
    // Another language changes the text's length, so the layout must ask for the size again.
    updateGeometry();
}

void KillSwitchNotice::changeEvent(QEvent* event) {
    if (event->type() == QEvent::LanguageChange) retranslate();
    QWidget::changeEvent(event);
}

void KillSwitchNotice::paintEvent(QPaintEvent*) {
    NoticeCard::paint(this, NoticeCard::kRed);
}
