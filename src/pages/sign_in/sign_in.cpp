#include "pages/sign_in/sign_in.h"

#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

#include "ui/navigator.h"
#include "ui/navigator.h"
#include "ui/stock_texts.h"
#include "l10n/s.h"
#include "pages/sign_in/sign_in_state.h"
#include "platform/platform.h"
#include "connection/utils.h"
#include "ui/form_style.h"
#include "ui/html_fragment_view.h"
#include "ui/password_field.h"

namespace {

const char* kTextButtonStyle =
    "QPushButton { color: rgba(255, 255, 255, 138); background: transparent; border: none;"
    " font-size: 12pt; text-decoration: underline; padding: 6px 8px; }"
    "QPushButton:hover { background: rgba(255, 255, 255, 15); border-radius: 4px; }"
    "QPushButton:focus { color: white; }";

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

    QScrollArea* scroll = addScrollArea(QStringLiteral("signInScroll"));

    auto* form = new QWidget;
    form->setObjectName(QStringLiteral("signInForm"));
    form->setAutoFillBackground(false);
    scroll->setWidget(form);
    auto* column = new QVBoxLayout(form);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(4);

    m_emailLabel = FormStyle::caption(form);
    m_email = new QLineEdit(form);
    m_email->setObjectName(QStringLiteral("email"));
    FormStyle::styleField(m_email);
    m_emailLabel->setBuddy(m_email);

    m_passwordLabel = FormStyle::caption(form);
    m_password = new PasswordField(form);
    m_password->setObjectName(QStringLiteral("password"));
    m_passwordLabel->setBuddy(m_password);
    m_eye = m_password->eyeButton();
    m_eye->setObjectName(QStringLiteral("passwordEye"));

    m_forget = new QPushButton(form);
    m_forget->setObjectName(QStringLiteral("forgetPassword"));
    m_forget->setFlat(true);
    m_forget->setCursor(Qt::PointingHandCursor);
    m_forget->setStyleSheet(QLatin1String(kTextButtonStyle));

    m_signIn = new QPushButton(form);
    m_signIn->setObjectName(QStringLiteral("signIn"));
    m_signUp = new QPushButton(form);
    m_signUp->setObjectName(QStringLiteral("signUp"));
    for (QPushButton* b : {m_signIn, m_signUp}) FormStyle::styleOutlinedButton(b);

    m_statement = FormStyle::statementView(form);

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
    connect(m_forget, &QPushButton::clicked, this, [this] {
        if (Navigator* nav = Navigator::of(this)) nav->push(QStringLiteral("/reset_password"));
    });
    connect(state, &SignInState::changed, this, &SignIn::redraw);
    connect(state, &SignInState::closeRequested, this, &SignIn::closeSelf);

    setFocusProxy(m_email);
    focusOnFirstShow(m_email);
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
    m_password->setPasswordHidden(m_state->passwordHidden());
}

void SignIn::openSignUp() {
    Navigator* nav = Navigator::of(this);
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
