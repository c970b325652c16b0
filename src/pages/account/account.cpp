#include "pages/account/account.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

#include "l10n/s.h"
#include "pages/account/account_card.h"
#include "pages/account/account_palette.h"
#include "pages/account/account_state.h"
#include "pages/account/notice_tile.h"
#include "pages/account/referral_dialog.h"
#include "ui/icons.h"
#include "ui/navigator.h"
#include "ui/stock_texts.h"
#include "ui/svg_icon.h"
#include "ui/theme.h"

namespace {

struct Badge {
    const char* icon;
    // A function rather than a colour, so the table holds plain pointers and the colour is asked
    // for when the page is built.
    QColor (*color)();
};

// The order is shared with badgeTexts in retranslate, which pairs them by index: entry 3, the
// devices icon, gets Devices_3. A badge added here without a text there would read past the end of
// that list.
const Badge kBadges[] = {
    {"material/speed", AccountPalette::blueAccent},
    {"material/signal_cellular_alt", AccountPalette::cyan},
    {"material/privacy_tip", AccountPalette::greenAccent},
    {"material/devices", AccountPalette::limeAccent},
};

QLabel* iconLabel(const QString& name, const QColor& color, int size, QWidget* parent) {
    auto* l = new QLabel(parent);
    l->setPixmap(Icons::pixmap(name, color, size, parent->devicePixelRatioF()));
    l->setAlignment(Qt::AlignCenter);
    return l;
}

}  // namespace

Account::Account(QWidget* parent, AccountState* state)
    : Page([] { return S().Account(); }, parent), m_state(state) {
    setObjectName(QStringLiteral("Account"));
    if (!m_state) m_state = new AccountState(this);
    const Theme theme = customDarkTheme();

    m_menuButton = new QToolButton(titleBar());
    m_menuButton->setObjectName(QStringLiteral("accountMenuButton"));
    m_menuButton->setIcon(Icons::icon(QStringLiteral("material/more_vert"), Qt::white, 24));
    m_menuButton->setIconSize(QSize(24, 24));
    m_menuButton->setFixedSize(40, 40);
    m_menuButton->setAutoRaise(true);
    m_menuButton->setCursor(Qt::PointingHandCursor);
    m_menuButton->setStyleSheet(
        QStringLiteral("QToolButton { border: none; border-radius: 20px; }"
                       "QToolButton:hover { background: rgba(255, 255, 255, 20); }"
                       "QToolButton:focus { background: rgba(255, 255, 255, 31); }"
                       "QToolButton:pressed { background: rgba(255, 255, 255, 46); }"));
    m_menu = new QMenu(m_menuButton);
    m_menu->setObjectName(QStringLiteral("accountMenu"));
    m_menu->setStyleSheet(QStringLiteral("QMenu::item { padding: 14px 24px; font-size: 16px; }"));
    for (int value : {0, 1}) {
        QAction* a = m_menu->addAction(QString());
        a->setData(value);
        connect(a, &QAction::triggered, this, [this, value] { chooseMenuEntry(value); });
    }
    // Popped up from the click rather than attached as the button's menu: an attached instant
    // menu runs its own event loop inside the press, and its accessible action does nothing.
    connect(m_menuButton, &QToolButton::clicked, this, [this] {
        const bool rtl = layoutDirection() == Qt::RightToLeft;
        const QPoint corner =
            rtl ? m_menuButton->rect().bottomLeft() : m_menuButton->rect().bottomRight();
        QPoint at = m_menuButton->mapToGlobal(corner);
        if (!rtl) at.rx() -= m_menu->sizeHint().width();
        m_menu->popup(at);
    });
    if (auto* bar = qobject_cast<QHBoxLayout*>(titleBar()->layout())) bar->addWidget(m_menuButton);

    QScrollArea* scroll = addScrollArea(QStringLiteral("accountScroll"));
    auto* body = new QWidget;
    body->setObjectName(QStringLiteral("accountBody"));
    body->setAutoFillBackground(false);
    scroll->setWidget(body);
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(16, 16, 16, 0);
    column->setSpacing(0);

    m_card = new AccountCard(m_state, body);
    column->addWidget(m_card);
    column->addSpacing(20);

    auto* badges = new QHBoxLayout;
    badges->setContentsMargins(20, 0, 20, 0);
    for (const Badge& b : kBadges) {
        auto* cell = new QVBoxLayout;
        cell->setSpacing(4);
        cell->addWidget(iconLabel(QLatin1String(b.icon), b.color(), 24, body));
        auto* label = new QLabel(body);
        label->setFont(theme.font({11, QFont::Normal}));
        label->setAlignment(Qt::AlignCenter);
        cell->addWidget(label);
        m_badgeLabels << label;
        if (badges->count() > 0) badges->addStretch(1);
        badges->addLayout(cell);
    }
    column->addLayout(badges);
    column->addSpacing(50);

    m_heading = new QLabel(body);
    m_heading->setObjectName(QStringLiteral("accountNoticeHeading"));
    m_heading->setFont(theme.font({18, QFont::Normal}));
    column->addWidget(m_heading);
    column->addSpacing(10);
    m_noticeColumn = new QVBoxLayout;
    m_noticeColumn->setSpacing(4);
    column->addLayout(m_noticeColumn);
    column->addSpacing(50);
    column->addStretch(1);

    connect(m_state, &AccountState::changed, this, &Account::redraw);
    connect(m_state, &AccountState::referralReady, this, &Account::showReferral);
    Account::retranslate();
}

void Account::chooseMenuEntry(int value) {
    if (value == 0) {
        if (Navigator* nav = Navigator::of(this)) nav->push(QStringLiteral("/change_password"));
    } else if (value == 1) {
        m_state->signOut();
    }
}

void Account::redraw() {
    m_menuButton->setVisible(m_state->signedIn());
    m_card->redraw();
    // The changed signal also comes for other data. Comparing with the notices last shown avoids
    // deleting and creating equal tiles again.
    if (m_state->notices() != m_shownNotices) rebuildNotices();
}

void Account::rebuildNotices() {
    // Deleting a widget also takes it out of its layout. The list is cleared right after, because
    // its pointers are no longer valid.
    qDeleteAll(m_tiles);
    m_tiles.clear();
    m_shownNotices = m_state->notices();
    for (const Notice& n : m_shownNotices) {
        // A missing title or text becomes an empty string. The tile starts without a parent and
        // gets the page body as its parent when it is added to the layout.
        auto* tile = new NoticeTile(n.title.value_or(QString()), n.text.value_or(QString()));
        m_noticeColumn->addWidget(tile);
        m_tiles << tile;
    }
}

void Account::showReferral(const InviteCode& invite) {
    // Keeps to one referral dialog at a time. m_dialog is a QPointer, so it reads as null once an
    // earlier dialog has been deleted.
    if (m_dialog) m_dialog->dismiss();
    m_dialog = new ReferralDialog(this, m_state, invite);
    m_dialog->open();
}

void Account::retranslate() {
    Page::retranslate();
    // m_heading is created after the menu, the card and the badge labels, so a non-null value
    // shows that the other widgets used below exist too.
    if (!m_heading) return;  // the base class's constructor
    const S s;
    m_menuButton->setAccessibleName(StockTexts::moreOptions());
    m_menuButton->setToolTip(StockTexts::moreOptions());
    const QList<QAction*> actions = m_menu->actions();
    actions[0]->setText(s.Change_password());
    actions[1]->setText(s.Sign_out());
    const QStringList badgeTexts{s.Unlimited_speed(), s.Unlimited_traffic(), s.privacy_security(),
                                 s.Devices_3()};
    for (int i = 0; i < m_badgeLabels.size(); ++i) m_badgeLabels[i]->setText(badgeTexts[i]);
    m_heading->setText(s.Notification());
    m_card->retranslate();
    redraw();
}
