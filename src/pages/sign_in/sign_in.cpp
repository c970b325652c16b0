#include "pages/sign_in/sign_in.h"

#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

#include "app/my_app.h"
#include "app/navigator.h"
#include "app/stock_texts.h"
#include "app/theme.h"
#include "l10n/s.h"
#include "pages/base/frame_icons.h"
#include "pages/sign_in/sign_in_state.h"
#include "platform/platform.h"
#include "util/utils.h"
#include "widget/html_fragment_view.h"

namespace {

const char* kFieldStyle =
    "QLineEdit { background: transparent; color: white; border: none;"
    " border-bottom: 1px solid rgba(255, 255, 255, 179); padding: 6px 0px; font-size: 16px; }"
    "QLineEdit:focus { border-bottom: 2px solid white; padding-bottom: 5px; }";

const char* kOutlinedStyle =
    "QPushButton { color: white; background: transparent; font-size: 15px; font-weight: 500;"
    " border: 1px solid rgba(255, 255, 255, 77); border-radius: 4px; min-height: 38px; }"
    "QPushButton:hover { background: rgba(255, 255, 255, 15); }"
    "QPushButton:focus { border: 1px solid rgba(255, 255, 255, 200); }"
    "QPushButton:pressed { background: rgba(255, 255, 255, 31); }";

const char* kTextButtonStyle =
    "QPushButton { color: rgba(255, 255, 255, 138); background: transparent; border: none;"
    " font-size: 12pt; text-decoration: underline; padding: 6px 8px; }"
    "QPushButton:hover { background: rgba(255, 255, 255, 15); border-radius: 4px; }"
    "QPushButton:focus { color: white; }";

QLabel* caption(QWidget* parent) {
    auto* label = new QLabel(parent);
    label->setStyleSheet(QStringLiteral("color: rgba(255, 255, 255, 179); font-size: 12px;"));
    return label;
}

}  // namespace

QString SignIn::showPasswordText() {
    return StockTexts::showPassword();
}

QString SignIn::hidePasswordText() {
    return StockTexts::hidePassword();
}

SignIn::SignIn(QWidget* parent) : Page([] { return S().Sign_in(); }, parent) {
    setObjectName(QStringLiteral("SignIn"));
    m_state = new SignInState(this);

    auto* scroll = new QScrollArea(content());
    scroll->setObjectName(QStringLiteral("signInScroll"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->viewport()->setAutoFillBackground(false);
    contentLayout()->addWidget(scroll);

    auto* form = new QWidget;
    form->setObjectName(QStringLiteral("signInForm"));
    form->setAutoFillBackground(false);
    scroll->setWidget(form);
    auto* column = new QVBoxLayout(form);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(4);

    m_emailLabel = caption(form);
    m_email = new QLineEdit(form);
    m_email->setObjectName(QStringLiteral("email"));
    m_email->setStyleSheet(QLatin1String(kFieldStyle));
    m_emailLabel->setBuddy(m_email);

    m_passwordLabel = caption(form);
    m_password = new QLineEdit(form);
    m_password->setObjectName(QStringLiteral("password"));
    m_password->setStyleSheet(QLatin1String(kFieldStyle));
    m_password->setTextMargins(0, 0, 36, 0);
    m_passwordLabel->setBuddy(m_password);
    m_eye = new QToolButton(m_password);
    m_eye->setObjectName(QStringLiteral("passwordEye"));
    m_eye->setCursor(Qt::PointingHandCursor);
    m_eye->setIconSize(QSize(22, 22));
    m_eye->setFixedSize(32, 32);
    m_eye->setAutoRaise(true);
    m_eye->setStyleSheet(
        QStringLiteral("QToolButton { border: none; border-radius: 16px; background: transparent; }"
                       "QToolButton:hover { background: rgba(255, 255, 255, 20); }"
                       "QToolButton:focus { background: rgba(255, 255, 255, 36); }"));
    m_password->installEventFilter(this);

    m_forget = new QPushButton(form);
    m_forget->setObjectName(QStringLiteral("forgetPassword"));
    m_forget->setFlat(true);
    m_forget->setCursor(Qt::PointingHandCursor);
    m_forget->setStyleSheet(QLatin1String(kTextButtonStyle));

    m_signIn = new QPushButton(form);
    m_signIn->setObjectName(QStringLiteral("signIn"));
    m_signUp = new QPushButton(form);
    m_signUp->setObjectName(QStringLiteral("signUp"));
    for (QPushButton* b : {m_signIn, m_signUp}) {
        b->setCursor(Qt::PointingHandCursor);
        b->setStyleSheet(QLatin1String(kOutlinedStyle));
    }

    m_statement = new HtmlFragmentView(form);
    m_statement->setObjectName(QStringLiteral("statement"));
    // Every div of the statement in grey at 10 px without padding.
    m_statement->setTagStyle(QStringLiteral("div"),
                             QStringLiteral("color:#808080; padding:0px; font-size:10px;"));
    QPalette pal = m_statement->palette();
    pal.setColor(QPalette::Link, QColor(0x9F, 0x8C, 0xE8));
    m_statement->setPalette(pal);

    column->addWidget(m_emailLabel);
    column->addWidget(m_email);
    column->addSpacing(12);
    column->addWidget(m_passwordLabel);
    column->addWidget(m_password);
    column->addSpacing(4);
    column->addWidget(m_forget, 0, Qt::AlignRight);
    column->addSpacing(8);
    column->addWidget(m_signIn);
    column->addSpacing(8);
    column->addWidget(m_signUp);
    column->addSpacing(10);
    column->addWidget(m_statement);
    column->addStretch(1);

    setTabOrder(m_email, m_password);
    setTabOrder(m_password, m_eye);
    setTabOrder(m_eye, m_forget);
    setTabOrder(m_forget, m_signIn);
    setTabOrder(m_signIn, m_signUp);

    SignInState* state = m_state;
    connect(m_email, &QLineEdit::textChanged, state,
            [state](const QString& t) { state->record().email = t; });
    connect(m_password, &QLineEdit::textChanged, state,
            [state](const QString& t) { state->record().password = t; });
    // The e-mail field's action key moves on; Enter in the password field signs in.
    connect(m_email, &QLineEdit::returnPressed, m_password,
            [this] { m_password->setFocus(Qt::TabFocusReason); });
    connect(m_password, &QLineEdit::returnPressed, state, &SignInState::login);
    connect(m_eye, &QToolButton::clicked, state, &SignInState::togglePasswordHidden);
    connect(m_signIn, &QPushButton::clicked, state, &SignInState::login);
    connect(m_signUp, &QPushButton::clicked, this, &SignIn::openSignUp);
    connect(m_forget, &QPushButton::clicked, this, [] {
        if (Navigator* nav = MyApp::navigator()) nav->push(QStringLiteral("/reset_password"));
    });
    connect(state, &SignInState::changed, this, &SignIn::redraw);
    connect(state, &SignInState::closeRequested, this, &SignIn::closeSelf);

    setFocusProxy(m_email);
    retranslate();
}

void SignIn::retranslate() {
    Page::retranslate();
    if (!m_state) return;  // the base constructor's call, before the form exists
    const S s;
    m_emailLabel->setText(s.Email());
    m_email->setAccessibleName(s.Email());
    m_passwordLabel->setText(s.Password());
    m_password->setAccessibleName(s.Password());
    m_forget->setText(s.forget_password() + QLatin1Char('?'));
    m_signIn->setText(s.Sign_in());
    m_signUp->setText(s.Sign_up());
    m_statement->setFragment(s.sign_in_Statement_ios());
    redraw();
}

void SignIn::redraw() {
    const bool hidden = m_state->passwordHidden();
    m_password->setEchoMode(hidden ? QLineEdit::Password : QLineEdit::Normal);
    m_eye->setIcon(FrameIcons::eye(!hidden));
    const QString name = hidden ? showPasswordText() : hidePasswordText();
    m_eye->setAccessibleName(name);
    m_eye->setToolTip(name);
}

void SignIn::showEvent(QShowEvent* event) {
    Page::showEvent(event);
    if (!m_focusedOnce) {
        m_focusedOnce = true;
        m_email->setFocus(Qt::OtherFocusReason);
    }
}

bool SignIn::eventFilter(QObject* watched, QEvent* event) {
    // Keeps the eye at the trailing end of the password field.
    if (watched == m_password && event->type() == QEvent::Resize) {
        m_eye->move(m_password->width() - m_eye->width(),
                    (m_password->height() - m_eye->height()) / 2);
    }
    return Page::eventFilter(watched, event);
}

void SignIn::openSignUp() {
    Navigator* nav = MyApp::navigator();
    if (!nav) return;
    Page* signUp = nav->push(QStringLiteral("/sign_up"));
    if (!signUp) return;
    QPointer<SignIn> self(this);
    connect(signUp, &Page::closed, this, [self] {
        if (!self) return;
        // After the sign-up page is off the stack.
        QTimer::singleShot(0, self.data(), [self] {
            if (self && Utils::islogin()) self->closeSelf();
        });
    });
}

void SignIn::closeSelf() {
    Navigator* nav = MyApp::navigator();
    if (nav && nav->top() == this) nav->pop();
}
