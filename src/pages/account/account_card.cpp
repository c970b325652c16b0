#include "pages/account/account_card.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include "connection/utils.h"
#include "event/feedback.h"
#include "l10n/s.h"
#include "pages/account/account_palette.h"
#include "pages/account/account_state.h"
#include "pages/account/text_icon_row.h"
#include "ui/icons.h"
#include "ui/navigator.h"
#include "ui/page.h"
#include "ui/stock_texts.h"
#include "ui/svg_icon.h"
#include "ui/theme.h"

namespace {

const char* kTextButtonStyle =
    "QPushButton { color: white; background: transparent; border: none; border-radius: 4px;"
    " padding: 6px 8px; text-align: left; }"
    "QPushButton:hover { background: rgba(255, 255, 255, 20); }"
    "QPushButton:focus { background: rgba(255, 255, 255, 31); }"
    "QPushButton:pressed { background: rgba(255, 255, 255, 46); }";

QPushButton* textIconButton(const QString& icon, const QColor& color, QWidget* parent) {
    auto* b = new QPushButton(parent);
    b->setIcon(Icons::icon(icon, color, 18));
    b->setIconSize(QSize(18, 18));
    b->setFont(customDarkTheme().font({14, QFont::Normal}));
    b->setStyleSheet(QLatin1String(kTextButtonStyle));
    b->setCursor(Qt::PointingHandCursor);
    return b;
}

}  // namespace

AccountCard::AccountCard(AccountState* state, QWidget* parent) : QFrame(parent), m_state(state) {
    setObjectName(QStringLiteral("accountCard"));
    setFixedHeight(130);
    setStyleSheet(QStringLiteral("#accountCard { border: 1px solid black; border-radius: 4px; }"));
    const Theme theme = customDarkTheme();
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(20, 10, 20, 0);
    column->setSpacing(0);

    m_top = new QStackedWidget(this);
    m_top->setFixedHeight(36);
    m_signIn = new TextIconRow(QStringLiteral("material/chevron_right"), 36, m_top);
    m_signIn->setObjectName(QStringLiteral("accountSignIn"));
    m_signIn->setFont(theme.font({18, QFont::Normal}));
    m_email = new QLabel(m_top);
    m_email->setObjectName(QStringLiteral("accountEmail"));
    m_email->setTextFormat(Qt::PlainText);
    m_email->setFont(theme.font({18, QFont::Normal}));
    m_email->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_top->addWidget(m_signIn);
    m_top->addWidget(m_email);
    column->addWidget(m_top);
    column->addSpacing(2);

    auto* expiryRow = new QHBoxLayout;
    expiryRow->setSpacing(0);
    m_expiry = new QLabel(this);
    m_expiry->setObjectName(QStringLiteral("accountExpiry"));
    m_expiry->setTextFormat(Qt::PlainText);
    m_expiry->setFont(theme.font({10, QFont::Normal}));
    m_expiry->setStyleSheet(QStringLiteral("color: rgba(255, 255, 255, 179);"));
    expiryRow->addWidget(m_expiry);
    expiryRow->addStretch(1);
    expiryRow->addSpacing(0);  // the middle spacer: the row keeps 40 px of height below
    m_refresh = new QToolButton(this);
    m_refresh->setObjectName(QStringLiteral("accountRefresh"));
    m_refresh->setIcon(Icons::icon(QStringLiteral("material/refresh"), Qt::white, 16));
    m_refresh->setIconSize(QSize(16, 16));
    m_refresh->setFixedSize(40, 40);
    m_refresh->setAutoRaise(true);
    m_refresh->setCursor(Qt::PointingHandCursor);
    m_refresh->setStyleSheet(
        QStringLiteral("QToolButton { border: none; border-radius: 20px; }"
                       "QToolButton:hover { background: rgba(255, 255, 255, 20); }"
                       "QToolButton:focus { background: rgba(255, 255, 255, 31); }"
                       "QToolButton:pressed { background: rgba(255, 255, 255, 46); }"));
    m_refreshSpacer = new QWidget(this);
    m_refreshSpacer->setFixedSize(40, 40);
    expiryRow->addWidget(m_refresh);
    expiryRow->addWidget(m_refreshSpacer);
    column->addLayout(expiryRow);

    auto* divider = new QFrame(this);
    divider->setFixedHeight(1);
    divider->setStyleSheet(
        QStringLiteral("background: %1; border: none;").arg(AccountPalette::greenAccent().name()));
    column->addWidget(divider);
    column->addSpacing(10);

    auto* actions = new QHBoxLayout;
    m_support = textIconButton(QStringLiteral("material/support_agent"),
                               AccountPalette::orangeAccent(), this);
    m_support->setObjectName(QStringLiteral("accountSupport"));
    m_referral = textIconButton(QStringLiteral("material/local_fire_department"),
                                AccountPalette::pinkAccent(), this);
    m_referral->setObjectName(QStringLiteral("accountReferral"));
    actions->addWidget(m_support);
    actions->addStretch(1);
    actions->addWidget(m_referral);
    column->addLayout(actions);
    column->addStretch(1);

    connect(m_signIn, &QAbstractButton::clicked, this, &AccountCard::openSignIn);
    connect(m_refresh, &QToolButton::clicked, m_state, [this] {
        Feedback::instance().showLoading();
        m_state->updateUserInfo();
    });
    connect(m_support, &QPushButton::clicked, m_state, &AccountState::openSupport);
    connect(m_referral, &QPushButton::clicked, m_state, &AccountState::inviteCode);
    retranslate();
}

void AccountCard::openSignIn() {
    Navigator* nav = Navigator::of(this);
    Page* page = nav ? nav->push(QStringLiteral("/sign_in")) : nullptr;
    if (!page) return;
    // Back from the sign-in page: a new sign-in shows its record at once.
    connect(page, &Page::closed, m_state, [state = m_state] {
        if (Utils::islogin()) state->updateUserInfo();
    });
}

void AccountCard::redraw() {
    const bool in = m_state->signedIn();
    // The two widgets have different types, so one is converted to QWidget* to give the
    // conditional a common type.
    m_top->setCurrentWidget(in ? static_cast<QWidget*>(m_email) : m_signIn);
    // Written in both states: without an email the label is emptied, so no earlier address stays
    // behind.
    m_email->setText(m_state->user().email.value_or(QString()));
    const Theme theme = customDarkTheme();
    // The size depends on the state, 12 signed in and 10 signed out, so the font is set on each
    // redraw and not just in the constructor.
    m_expiry->setFont(theme.font({in ? 12 : 10, QFont::Normal}));
    m_expiry->setText(m_state->expiryText());
    m_refresh->setVisible(in);
    m_refreshSpacer->setVisible(!in);
}

void AccountCard::retranslate() {
    const S s;
    m_signIn->setText(s.Sign_in());
    m_signIn->setAccessibleName(s.Sign_in());
    m_refresh->setAccessibleName(StockTexts::refresh());
    m_refresh->setToolTip(StockTexts::refresh());
    m_support->setText(s.Contact_Customer_Service());
    m_referral->setText(s.invite());
    // The expiry text comes from the state, so it is read again after a change of language.
    redraw();
}
