#include "pages/home/expiry_notice.h"

#include <QDateTime>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>

#include "l10n/s.h"
#include "ui/theme.h"

namespace {

const QColor kAmber(0xFF, 0xC1, 0x07);
const QColor kRed(0xFF, 0x52, 0x52);

// A pill with a light outline; a veil shows hover, focus and the press.
class NoticeButton : public QPushButton {
  public:
    explicit NoticeButton(QWidget* parent) : QPushButton(parent) {
        setCursor(Qt::PointingHandCursor);
        setAttribute(Qt::WA_Hover);
        setFont(customDarkTheme().font({13, QFont::Medium}));
    }
    QSize sizeHint() const override {
        const QFontMetrics fm(font());
        return {fm.horizontalAdvance(text()) + 28, fm.height() + 12};
    }

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        const int veil = isDown() ? 46 : (hasFocus() || underMouse()) ? 28 : 0;
        p.setPen(QPen(QColor(255, 255, 255, 200), 1));
        p.setBrush(QColor(255, 255, 255, veil));
        p.drawRoundedRect(box, box.height() / 2, box.height() / 2);
        p.setPen(Qt::white);
        p.drawText(rect(), Qt::AlignCenter, text());
    }
};

}  // namespace

ExpiryNotice::ExpiryNotice(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("expiryNotice"));
    setMaximumWidth(kMaxWidth);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
    m_label = new QLabel(this);
    m_label->setObjectName(QStringLiteral("expiryNoticeText"));
    m_label->setTextFormat(Qt::PlainText);
    m_label->setWordWrap(true);
    m_label->setFont(customDarkTheme().font({13, QFont::Normal}));
    QPalette lp = m_label->palette();
    lp.setColor(QPalette::WindowText, Qt::white);
    m_label->setPalette(lp);
    m_renewal = new NoticeButton(this);
    m_renewal->setObjectName(QStringLiteral("expiryNoticeRenewal"));
    connect(m_renewal, &QPushButton::clicked, this, &ExpiryNotice::renewalRequested);

    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(16, 10, 10, 10);
    row->setSpacing(12);
    row->addWidget(m_label, 1);
    row->addWidget(m_renewal, 0, Qt::AlignVCenter);
    hide();
    retranslate();
}

QString ExpiryNotice::text(HomeState::Expiry expiry, std::optional<qint64> expiredAt) {
    switch (expiry) {
        case HomeState::Expiry::EndsSoon:
            return S().subscription_ends_soon().arg(
                QDateTime::fromSecsSinceEpoch(expiredAt.value_or(0))
                    .toString(QStringLiteral("yyyy-MM-dd HH:mm")));
        case HomeState::Expiry::Ended:
            return S().subscription_ended();
        case HomeState::Expiry::None:
            break;
    }
    return {};
}

QSize ExpiryNotice::sizeHint() const {
    const QMargins m = layout()->contentsMargins();
    const int chrome = m.left() + m.right() + layout()->spacing() + m_renewal->sizeHint().width();
    const int oneLine = QFontMetrics(m_label->font()).horizontalAdvance(m_label->text()) + 2;
    const int w = qMin(kMaxWidth, chrome + oneLine);
    return {w, layout()->heightForWidth(w)};
}

void ExpiryNotice::setExpiry(HomeState::Expiry expiry, std::optional<qint64> expiredAt) {
    m_expiry = expiry;
    m_expiredAt = expiredAt;
    retranslate();
    setVisible(expiry != HomeState::Expiry::None);
    update();
}

void ExpiryNotice::retranslate() {
    m_label->setText(text(m_expiry, m_expiredAt));
    m_renewal->setText(S().Renewal());
    m_renewal->updateGeometry();
    updateGeometry();
    // Read as one: what happens, then where to go.
    setAccessibleName(m_label->text());
}

void ExpiryNotice::changeEvent(QEvent* event) {
    if (event->type() == QEvent::LanguageChange) retranslate();
    QWidget::changeEvent(event);
}

void ExpiryNotice::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QColor accent = m_expiry == HomeState::Expiry::Ended ? kRed : kAmber;
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    p.setPen(QPen(accent, 1));
    accent.setAlpha(48);
    p.setBrush(accent);
    p.drawRoundedRect(box, 8, 8);
}
