#include "pages/home/kill_switch_notice.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>

#include "l10n/s.h"
#include "ui/theme.h"

namespace {

const QColor kRed(0xFF, 0x52, 0x52);

QPushButton* pill(const QString& name, QWidget* parent) {
    auto* b = new QPushButton(parent);
    b->setObjectName(name);
    b->setCursor(Qt::PointingHandCursor);
    b->setFont(customDarkTheme().font({13, QFont::Medium}));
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
    m_label = new QLabel(this);
    m_label->setObjectName(QStringLiteral("killSwitchNoticeText"));
    m_label->setTextFormat(Qt::PlainText);
    m_label->setWordWrap(true);
    m_label->setFont(customDarkTheme().font({13, QFont::Normal}));
    QPalette lp = m_label->palette();
    lp.setColor(QPalette::WindowText, Qt::white);
    m_label->setPalette(lp);
    m_reconnect = pill(QStringLiteral("killSwitchReconnect"), this);
    m_disconnect = pill(QStringLiteral("killSwitchDisconnect"), this);
    connect(m_reconnect, &QPushButton::clicked, this, &KillSwitchNotice::reconnectRequested);
    connect(m_disconnect, &QPushButton::clicked, this, &KillSwitchNotice::disconnectRequested);

    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(16, 10, 10, 10);
    row->setSpacing(10);
    row->addWidget(m_label, 1);
    row->addWidget(m_reconnect, 0, Qt::AlignVCenter);
    row->addWidget(m_disconnect, 0, Qt::AlignVCenter);
    hide();
    retranslate();
}

void KillSwitchNotice::retranslate() {
    const S s;
    m_label->setText(s.kill_switch_blocking());
    m_reconnect->setText(s.kill_switch_reconnect());
    m_disconnect->setText(s.kill_switch_disconnect());
    setAccessibleName(m_label->text());
    updateGeometry();
}

void KillSwitchNotice::changeEvent(QEvent* event) {
    if (event->type() == QEvent::LanguageChange) retranslate();
    QWidget::changeEvent(event);
}

void KillSwitchNotice::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QColor accent = kRed;
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    p.setPen(QPen(accent, 1));
    accent.setAlpha(48);
    p.setBrush(accent);
    p.drawRoundedRect(box, 8, 8);
}
