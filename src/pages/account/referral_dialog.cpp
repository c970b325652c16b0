#include "pages/account/referral_dialog.h"

#include <QFrame>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include "l10n/s.h"
#include "pages/account/account_state.h"
#include "ui/theme.h"

namespace {

// The alert look: centred text, full-width actions in the system blue under hairlines.
const char* kActionStyle =
    "QPushButton { color: #0A84FF; background: transparent; border: none;"
    " border-top: 1px solid rgba(255, 255, 255, 38); padding: 12px 16px; font-size: 16px; }"
    "QPushButton:hover { background: rgba(255, 255, 255, 20); }"
    "QPushButton:focus { background: rgba(255, 255, 255, 31); }"
    "QPushButton:pressed { background: rgba(255, 255, 255, 46); }"
    "QPushButton:disabled { color: rgba(255, 255, 255, 77); }";

}  // namespace

// The record is read here and not kept. The click handlers hold their own copies of the code and
// link, so the caller's record may go once the constructor returns.
ReferralDialog::ReferralDialog(QWidget* anchor, AccountState* state, const InviteCode& invite)
    : ModalOverlay(anchor) {
    setObjectName(QStringLiteral("referralDialog"));
    const Theme theme = customDarkTheme();
    const S s;
    card()->setMinimumWidth(300);
    card()->setMaximumWidth(420);
    card()->setAccessibleName(s.invite());

    m_title = new QLabel(s.invite(), card());
    m_title->setObjectName(QStringLiteral("referralTitle"));
    m_title->setFont(theme.font({17, QFont::DemiBold}));
    m_title->setAlignment(Qt::AlignCenter);
    m_title->setContentsMargins(16, 4, 16, 8);
    cardLayout()->addWidget(m_title);

    // Everything in the record comes from the server: plain text only.
    for (const QString& line : AccountState::referralLines(invite)) {
        auto* label = new QLabel(card());
        label->setTextFormat(Qt::PlainText);
        label->setText(line);
        label->setWordWrap(true);
        label->setAlignment(Qt::AlignCenter);
        label->setFont(theme.font({13, QFont::Normal}));
        label->setContentsMargins(16, 0, 16, 4);
        // A record without a message gives an empty first line. It is hidden so that it leaves no
        // gap, but still joins m_lines, which keeps the positions in lines() fixed.
        label->setVisible(!line.isEmpty());
        cardLayout()->addWidget(label);
        m_lines << label;
    }
    cardLayout()->addSpacing(12);

    // Buttons stack on the card in the order of these calls. The captures are by reference, which
    // is fine while the helper is used inside the constructor alone.
    auto action = [&](const QString& text, const char* name) {
        auto* b = new QPushButton(text, card());
        b->setObjectName(QLatin1String(name));
        b->setStyleSheet(QLatin1String(kActionStyle));
        b->setCursor(Qt::PointingHandCursor);
        cardLayout()->addWidget(b);
        return b;
    };
    m_copyCode = action(s.copy_invite_code(), "referralCopyCode");
    m_copyLink = action(s.copy_invite_link(), "referralCopyLink");
    m_cancel = action(s.cancel(), "referralCancel");
    const QString code = invite.code.value_or(QString());
    const QString link = invite.link.value_or(QString());
    // An absent value and an empty one look the same here: both disable the button, as copy()
    // would have nothing to put on the clipboard.
    m_copyCode->setEnabled(!code.isEmpty());
    m_copyLink->setEnabled(!link.isEmpty());

    // The alert does not own the state, so a click after the state is gone just closes the alert.
    QPointer<AccountState> st(state);
    connect(m_copyCode, &QPushButton::clicked, this, [this, st, code] {
        // The alert is finished first, so the "copied" message does not have to compete with it.
        finish();
        if (st) st->copy(code);
    });
    connect(m_copyLink, &QPushButton::clicked, this, [this, st, link] {
        finish();
        if (st) st->copy(link);
    });
    connect(m_cancel, &QPushButton::clicked, this, &ModalOverlay::dismiss);
}

QString ReferralDialog::title() const {
    return m_title->text();
}

// Hidden lines are included, so an absent message appears as an empty string at the front.
QStringList ReferralDialog::lines() const {
    QStringList out;
    for (QLabel* l : m_lines) out << l->text();
    return out;
}
