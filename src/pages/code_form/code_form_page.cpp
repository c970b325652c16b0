/*
 * Builds a form whose fields write straight into the state's record and whose buttons call the
 * state or the given submit function. The state answers through signals: changed() leads to
 * redraw(), closeRequested() closes the page. Texts that depend on the language are set in
 * retranslate(), which ends in redraw(), so the constructor needs only that one call to fill the
 * form.
 */
#include "pages/code_form/code_form_page.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

#include "l10n/s.h"
#include "pages/code_form/code_form_state.h"
#include "ui/form_column.h"
#include "ui/form_style.h"
#include "ui/html_fragment_view.h"
#include "ui/navigator.h"
#include "ui/password_field.h"

// The title goes to Page before texts is moved from, because bases are initialised before members.
// The state must not be null, as the body uses it at once.
CodeFormPage::CodeFormPage(CodeFormState* state, Texts texts, bool withInvite,
                           std::function<void()> submit, QWidget* parent)
    : Page(texts.title, parent), m_state(state), m_texts(std::move(texts)) {
    // The page takes ownership, so the state is deleted along with it.
    state->setParent(this);

    QScrollArea* scroll = addScrollArea();

    FormColumn column(scroll);
    m_email = column.field("email", &m_emailLabel);
    m_code = column.field("emailCode", &m_codeLabel);
    m_send = column.button("send");
    m_send->setMinimumWidth(96);
    m_password = column.passwordField("password", &m_passwordLabel);
    m_password2 = column.passwordField("password2", &m_password2Label);
    if (withInvite) m_invite = column.field("inviteCode", &m_inviteLabel);
    m_main = column.button("submit");
    m_statement = FormStyle::statementView(column.form());

    // The code field takes all the spare width; the button keeps its own and sits level with the
    // row's lower edge.
    auto* codeRow = new QHBoxLayout;
    codeRow->setSpacing(12);
    codeRow->addWidget(m_code, 1);
    codeRow->addWidget(m_send, 0, Qt::AlignBottom);

    column.addRow(m_emailLabel, m_email);
    column.addRow(m_codeLabel, codeRow);
    column.addRow(m_passwordLabel, m_password);
    column.addRow(m_password2Label, m_password2);
    if (m_invite) column.addRow(m_inviteLabel, m_invite);
    QVBoxLayout* rest = column.layout();
    rest->addSpacing(20);
    rest->addWidget(m_main);
    rest->addSpacing(10);
    rest->addWidget(m_statement);
    rest->addStretch(1);

    // Visual order; the action key of each field moves on, and of the last runs the main button.
    FormColumn::setTabOrder({m_email, m_code, m_send, m_password, m_password->eyeButton(),
                             m_password2, m_password2->eyeButton(), m_invite, m_main});
    // Send and the eye buttons are reached by Tab but left out here, so the action key goes from
    // field to field. Without the referral field the chain ends at the second password.
    QList<QLineEdit*> chain{m_email, m_code, m_password, m_password2};
    if (m_invite) chain << m_invite;
    FormColumn::connectSubmit(chain, m_main, state, submit);

    // Points into the state itself, not at a copy: the bindings are good only as long as the state
    // lives.
    Register* record = &state->record();
    FormColumn::bind(m_email, state, &record->email);
    FormColumn::bind(m_code, state, &record->email_code);
    FormColumn::bind(m_password, state, &record->password);
    FormColumn::bind(m_password2, state, &record->password2);
    if (m_invite) FormColumn::bind(m_invite, state, &record->invite_code);
    connect(m_password->eyeButton(), &QToolButton::clicked, state,
            &CodeFormState::togglePasswordHidden);
    connect(m_password2->eyeButton(), &QToolButton::clicked, state,
            &CodeFormState::togglePassword2Hidden);
    connect(m_send, &QPushButton::clicked, state, &CodeFormState::sendEmailAuthCode);
    connect(state, &CodeFormState::changed, this, &CodeFormPage::redraw);
    connect(state, &CodeFormState::closeRequested, this, &CodeFormPage::closeSelf);
    // A countdown or answer still running when the page goes never reaches it.
    connect(this, &Page::closed, state, &CodeFormState::dispose);

    setFocusProxy(m_email);
    focusOnFirstShow(m_email);
    retranslate();
}

// Captions are fetched anew through the functions in m_texts, so an open page follows a change of
// language.
void CodeFormPage::retranslate() {
    Page::retranslate();
    if (!m_state) return;  // the base constructor's call, before the form exists
    const S s;
    FormColumn::setCaption(m_emailLabel, m_email, s.Email());
    FormColumn::setCaption(m_codeLabel, m_code, s.Email_auth_code());
    FormColumn::setCaption(m_passwordLabel, m_password, m_texts.password());
    FormColumn::setCaption(m_password2Label, m_password2, m_texts.password2());
    if (m_invite) FormColumn::setCaption(m_inviteLabel, m_invite, s.Invite_code_optional());
    m_main->setText(m_texts.mainButton());
    m_statement->setFragment(s.sign_in_Statement_ios());
    redraw();
}

// Sets everything that follows the state, so it can run after any change and in any number. While
// counting, Send is disabled and shows the number, for example 59 after the first tick.
void CodeFormPage::redraw() {
    const bool ready = m_state->sendEnabled();
    // A button that goes disabled under the keyboard would hand focus to the password; the code
    // is what the user types next.
    if (!ready && m_send->hasFocus()) m_code->setFocus(Qt::OtherFocusReason);
    m_send->setEnabled(ready);
    m_send->setText(ready ? S().Send() : QString::number(m_state->countdown()));
    // Named for what it does; while counting, the seconds left are its description.
    m_send->setAccessibleName(S().Send());
    // Reads back the text set above, so it has to come after setText().
    m_send->setAccessibleDescription(ready ? QString() : m_send->text());
    m_password->setPasswordHidden(m_state->passwordHidden());
    m_password2->setPasswordHidden(m_state->password2Hidden());
}
