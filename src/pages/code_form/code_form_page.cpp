#include "pages/code_form/code_form_page.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

#include "ui/navigator.h"
#include "ui/navigator.h"
#include "l10n/s.h"
#include "pages/code_form/code_form_state.h"
#include "ui/form_style.h"
#include "ui/html_fragment_view.h"
#include "ui/password_field.h"

CodeFormPage::CodeFormPage(CodeFormState* state, Texts texts, bool withInvite,
                           std::function<void()> submit, QWidget* parent)
    : Page(texts.title, parent), m_state(state), m_texts(std::move(texts)) {
    state->setParent(this);

    QScrollArea* scroll = addScrollArea();

    auto* form = new QWidget;
    form->setAutoFillBackground(false);
    scroll->setWidget(form);
    auto* column = new QVBoxLayout(form);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(4);

    auto field = [form](const char* name, QLabel** label) {
        *label = FormStyle::caption(form);
        auto* edit = new QLineEdit(form);
        edit->setObjectName(QLatin1String(name));
        FormStyle::styleField(edit);
        (*label)->setBuddy(edit);
        return edit;
    };
    auto passwordField = [form](const char* name, QLabel** label) {
        *label = FormStyle::caption(form);
        auto* edit = new PasswordField(form);
        edit->setObjectName(QLatin1String(name));
        (*label)->setBuddy(edit);
        return edit;
    };
    m_email = field("email", &m_emailLabel);
    m_code = field("emailCode", &m_codeLabel);
    m_send = new QPushButton(form);
    m_send->setObjectName(QStringLiteral("send"));
    FormStyle::styleOutlinedButton(m_send);
    m_send->setMinimumWidth(96);
    m_password = passwordField("password", &m_passwordLabel);
    m_password2 = passwordField("password2", &m_password2Label);
    if (withInvite) m_invite = field("inviteCode", &m_inviteLabel);
    m_main = new QPushButton(form);
    m_main->setObjectName(QStringLiteral("submit"));
    FormStyle::styleOutlinedButton(m_main);
    m_statement = FormStyle::statementView(form);

    auto* codeRow = new QHBoxLayout;
    codeRow->setSpacing(12);
    codeRow->addWidget(m_code, 1);
    codeRow->addWidget(m_send, 0, Qt::AlignBottom);

    column->addWidget(m_emailLabel);
    column->addWidget(m_email);
    column->addSpacing(12);
    column->addWidget(m_codeLabel);
    column->addLayout(codeRow);
    column->addSpacing(12);
    column->addWidget(m_passwordLabel);
    column->addWidget(m_password);
    column->addSpacing(12);
    column->addWidget(m_password2Label);
    column->addWidget(m_password2);
    if (m_invite) {
        column->addSpacing(12);
        column->addWidget(m_inviteLabel);
        column->addWidget(m_invite);
    }
    column->addSpacing(20);
    column->addWidget(m_main);
    column->addSpacing(10);
    column->addWidget(m_statement);
    column->addStretch(1);

    // Visual order; the action key of each field moves on, and of the last runs the main button.
    QList<QLineEdit*> chain{m_email, m_code, m_password, m_password2};
    if (m_invite) chain << m_invite;
    QWidget* previous = nullptr;
    for (QWidget* w : QList<QWidget*>{m_email, m_code, m_send, m_password, m_password->eyeButton(),
                                      m_password2, m_password2->eyeButton(), m_invite, m_main}) {
        if (!w) continue;
        if (previous) setTabOrder(previous, w);
        previous = w;
    }
    for (qsizetype i = 0; i + 1 < chain.size(); ++i) {
        QLineEdit* next = chain.at(i + 1);
        connect(chain.at(i), &QLineEdit::returnPressed, next,
                [next] { next->setFocus(Qt::TabFocusReason); });
    }
    connect(chain.last(), &QLineEdit::returnPressed, state, submit);

    Register* record = &state->record();
    connect(m_email, &QLineEdit::textChanged, state,
            [record](const QString& t) { record->email = t; });
    connect(m_code, &QLineEdit::textChanged, state,
            [record](const QString& t) { record->email_code = t; });
    connect(m_password, &QLineEdit::textChanged, state,
            [record](const QString& t) { record->password = t; });
    connect(m_password2, &QLineEdit::textChanged, state,
            [record](const QString& t) { record->password2 = t; });
    if (m_invite) {
        connect(m_invite, &QLineEdit::textChanged, state,
                [record](const QString& t) { record->invite_code = t; });
    }
    connect(m_password->eyeButton(), &QToolButton::clicked, state,
            &CodeFormState::togglePasswordHidden);
    connect(m_password2->eyeButton(), &QToolButton::clicked, state,
            &CodeFormState::togglePassword2Hidden);
    connect(m_send, &QPushButton::clicked, state, &CodeFormState::sendEmailAuthCode);
    connect(m_main, &QPushButton::clicked, state, submit);
    connect(state, &CodeFormState::changed, this, &CodeFormPage::redraw);
    connect(state, &CodeFormState::closeRequested, this, &CodeFormPage::closeSelf);
    // A countdown or answer still running when the page goes never reaches it.
    connect(this, &Page::closed, state, &CodeFormState::dispose);

    setFocusProxy(m_email);
    focusOnFirstShow(m_email);
    retranslate();
}

void CodeFormPage::retranslate() {
    Page::retranslate();
    if (!m_state) return;  // the base constructor's call, before the form exists
    const S s;
    const auto label = [](QLabel* caption, QWidget* field, const QString& text) {
        caption->setText(text);
        field->setAccessibleName(text);
    };
    label(m_emailLabel, m_email, s.Email());
    label(m_codeLabel, m_code, s.Email_auth_code());
    label(m_passwordLabel, m_password, m_texts.password());
    label(m_password2Label, m_password2, m_texts.password2());
    if (m_invite) label(m_inviteLabel, m_invite, s.Invite_code_optional());
    m_main->setText(m_texts.mainButton());
    m_statement->setFragment(s.sign_in_Statement_ios());
    redraw();
}

void CodeFormPage::redraw() {
    const bool ready = m_state->sendEnabled();
    // A button that goes disabled under the keyboard would hand focus to the password; the code
    // is what the user types next.
    if (!ready && m_send->hasFocus()) m_code->setFocus(Qt::OtherFocusReason);
    m_send->setEnabled(ready);
    m_send->setText(ready ? S().Send() : QString::number(m_state->countdown()));
    // Named for what it does; while counting, the seconds left are its description.
    m_send->setAccessibleName(S().Send());
    m_send->setAccessibleDescription(ready ? QString() : m_send->text());
    m_password->setPasswordHidden(m_state->passwordHidden());
    m_password2->setPasswordHidden(m_state->password2Hidden());
}
