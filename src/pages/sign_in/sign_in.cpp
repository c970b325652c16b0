/*
 * Builds the sign-in form once and connects it to a SignInState, which holds the typed values and
 * performs the login. Edits reach the state through the field bindings; the state answers with
 * changed, which leads to redraw(), or closeRequested, which closes the page. Texts are set apart
 * from the widgets in retranslate(), so a new language needs no rebuilding. The sign-up page is
 * opened on top of this one, and this page closes after it if the user is signed in by then.
 */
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

#include "connection/utils.h"
#include "l10n/s.h"
#include "pages/sign_in/sign_in_state.h"
#include "platform/platform.h"
#include "ui/form_column.h"
#include "ui/form_style.h"
#include "ui/html_fragment_view.h"
#include "ui/navigator.h"
#include "ui/password_field.h"
#include "ui/stock_texts.h"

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

    FormColumn column(scroll, QStringLiteral("signInForm"));
    QWidget* form = column.form();
    m_email = column.field("email", &m_emailLabel);
    m_password = column.passwordField("password", &m_passwordLabel);
    m_eye = m_password->eyeButton();
    m_eye->setObjectName(QStringLiteral("passwordEye"));

    m_forget = new QPushButton(form);
    m_forget->setObjectName(QStringLiteral("forgetPassword"));
    m_forget->setFlat(true);
    m_forget->setCursor(Qt::PointingHandCursor);
    m_forget->setStyleSheet(QLatin1String(kTextButtonStyle));

    m_signIn = column.button("signIn");
    m_signUp = column.button("signUp");
    m_statement = FormStyle::statementView(form);

    column.addRow(m_emailLabel, m_email);
    column.addRow(m_passwordLabel, m_password);
    QVBoxLayout* rest = column.layout();
    rest->addSpacing(4);
    rest->addWidget(m_forget, 0, Qt::AlignRight);
    rest->addSpacing(8);
    rest->addWidget(m_signIn);
    rest->addSpacing(8);
    rest->addWidget(m_signUp);
    rest->addSpacing(10);
    rest->addWidget(m_statement);
    rest->addStretch(1);

    // The eye button comes right after its password field, then the order follows the layout from
    // top to bottom.
    FormColumn::setTabOrder({m_email, m_password, m_eye, m_forget, m_signIn, m_signUp});

    SignInState* state = m_state;
    // The bindings keep addresses inside the state's record, so that record must stay in place as
    // long as the fields can use it. The state is a child of this page and is not replaced.
    FormColumn::bind(m_email, state, &state->record().email);
    FormColumn::bind(m_password, state, &state->record().password);
    // The e-mail field's action key moves on; Enter in the password field signs in.
    FormColumn::connectSubmit({m_email, m_password}, m_signIn, state, [state] { state->login(); });
    connect(m_eye, &QToolButton::clicked, state, &SignInState::togglePasswordHidden);
    connect(m_signUp, &QPushButton::clicked, this, &SignIn::openSignUp);
    connect(m_forget, &QPushButton::clicked, this, [this] {
        if (Navigator* nav = Navigator::of(this)) nav->push(QStringLiteral("/reset_password"));
    });
    connect(state, &SignInState::changed, this, &SignIn::redraw);
    connect(state, &SignInState::closeRequested, this, &SignIn::closeSelf);

    // Focus given to the page as a whole lands in the e-mail field.
    setFocusProxy(m_email);
    focusOnFirstShow(m_email);
    // Last, because it sets text on widgets made above, and its closing redraw() brings the
    // password field in line with the state.
    retranslate();
}

void SignIn::retranslate() {
    Page::retranslate();
    if (!m_state) return;  // the base constructor's call, before the form exists
    const S s;
    FormColumn::setCaption(m_emailLabel, m_email, s.Email());
    FormColumn::setCaption(m_passwordLabel, m_password, s.Password());
    // The question mark is added here, so the translations have to come without it.
    m_forget->setText(s.forget_password() + QLatin1Char('?'));
    m_signIn->setText(s.Sign_in());
    m_signUp->setText(s.Sign_up());
    m_statement->setFragment(s.sign_in_Statement_ios());
    redraw();
}

// The hidden flag belongs to the state. A click on the eye changes it there, and the field follows
// from here, so the two cannot drift apart.
void SignIn::redraw() {
    m_password->setPasswordHidden(m_state->passwordHidden());
}

void SignIn::openSignUp() {
    Navigator* nav = Navigator::of(this);
    if (!nav) return;
    Page* signUp = nav->push(QStringLiteral("/sign_up"));
    // The push may give no page, and then there is no closed signal to wait for.
    if (!signUp) return;
    QPointer<SignIn> self(this);
    connect(signUp, &Page::closed, this, [self] {
        if (!self) return;
        // After the sign-up page is off the stack.
        QTimer::singleShot(0, self.data(), [self] {
            // Checked again, since this page may have been deleted between the signal and the
            // timer. If the sign-up page was closed without signing in, this page stays open for
            // another try.
            if (self && Utils::islogin()) self->closeSelf();
        });
    });
}
