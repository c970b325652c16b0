/*
 * Shows a notice card with a text and one button, driven by a stored expiry state and time.
 * Setting the state stores both values, rebuilds the texts, shows or hides the card and repaints
 * it; a language change rebuilds the texts from the same stored values. A click on the button only
 * emits a signal, so the owner decides what follows.
 */
#include "pages/home/expiry_notice.h"

#include <QDateTime>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>

#include "l10n/s.h"
#include "pages/home/notice_card.h"
#include "ui/theme.h"

namespace {

// A pill with a light outline; a veil shows hover, focus and the press.
class NoticeButton : public QPushButton {
  public:
    explicit NoticeButton(QWidget* parent) : QPushButton(parent) {
        setCursor(Qt::PointingHandCursor);
        setAttribute(Qt::WA_Hover);
        setFont(customDarkTheme().font({13, QFont::Medium}));
    }
    // The text is drawn centred, so the extra 28 and 12 leave 14 on each side and 6 above and
    // below.
    QSize sizeHint() const override {
        const QFontMetrics fm(font());
        return {fm.horizontalAdvance(text()) + 28, fm.height() + 12};
    }

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // Half a pixel in on each side, so the 1-wide outline stays inside the widget: a 100 x 30
        // button gets a 99 x 29 box with ends of radius 14.5.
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
    m_label = NoticeCard::makeLabel(this, QStringLiteral("expiryNoticeText"));
    m_renewal = new NoticeButton(this);
    m_renewal->setObjectName(QStringLiteral("expiryNoticeRenewal"));
    connect(m_renewal, &QPushButton::clicked, this, &ExpiryNotice::renewalRequested);

    NoticeCard::makeRow(this, m_label, {m_renewal}, 12);
    // An explicit hide keeps the notice from appearing along with its parent; setExpiry() shows
    // it.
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
    // With 150 of chrome, a text 300 wide gives 452; one 500 wide would give 652, so the width
    // stops at 560 and the layout supplies the height for that.
    const int w = qMin(kMaxWidth, chrome + oneLine);
    return {w, layout()->heightForWidth(w)};
}

void ExpiryNotice::setExpiry(HomeState::Expiry expiry, std::optional<qint64> expiredAt) {
    m_expiry = expiry;
    m_expiredAt = expiredAt;
    // Reads the two fields just stored, so it must come after them.
    retranslate();
    setVisible(expiry != HomeState::Expiry::None);
    // The card's colour depends on the state, which can change while the notice stays visible.
    update();
}

void ExpiryNotice::retranslate() {
    m_label->setText(text(m_expiry, m_expiredAt));
    m_renewal->setText(S().Renewal());
    m_renewal->updateGeometry();
    // The size hint depends on both texts, so the parent layout has to ask for it again.
    updateGeometry();
    // Read as one: what happens, then where to go.
    setAccessibleName(m_label->text());
}

void ExpiryNotice::changeEvent(QEvent* event) {
    if (event->type() == QEvent::LanguageChange) retranslate();
    QWidget::changeEvent(event);
}

void ExpiryNotice::paintEvent(QPaintEvent*) {
    NoticeCard::paint(this,
                      m_expiry == HomeState::Expiry::Ended ? NoticeCard::kRed : NoticeCard::kAmber);
}
