#include "pages/change_password/change_password.h"

#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

#include "l10n/s.h"
#include "pages/change_password/change_password_state.h"
#include "ui/form_column.h"
#include "ui/form_style.h"
#include "ui/navigator.h"
#include "ui/password_field.h"

ChangePassword::ChangePassword(QWidget* parent)
    : Page([] { return S().Change_password(); }, parent) {
    setObjectName(QStringLiteral("ChangePassword"));
    m_state = new ChangePasswordState(this);

    QScrollArea* scroll = addScrollArea();

    FormColumn column(scroll);
    m_password = column.passwordField("password", &m_passwordLabel);
    m_password2 = column.passwordField("password2", &m_password2Label);
    m_modify = column.button("modify");

    column.addRow(m_passwordLabel, m_password);
    column.addRow(m_password2Label, m_password2);
    column.layout()->addSpacing(20);
    column.layout()->addWidget(m_modify);
    column.layout()->addStretch(1);

    FormColumn::setTabOrder(
        {m_password, m_password->eyeButton(), m_password2, m_password2->eyeButton(), m_modify});

    ChangePasswordState* state = m_state;
    FormColumn::bind(m_password, state, &state->record().password);
    FormColumn::bind(m_password2, state, &state->record().password2);
    FormColumn::connectSubmit({m_password, m_password2}, m_modify, state,
                              [state] { state->modifyPass(); });
    connect(m_password->eyeButton(), &QToolButton::clicked, state,
            &ChangePasswordState::togglePasswordHidden);
    connect(m_password2->eyeButton(), &QToolButton::clicked, state,
            &ChangePasswordState::togglePassword2Hidden);
    connect(state, &ChangePasswordState::changed, this, &ChangePassword::redraw);
    connect(state, &ChangePasswordState::closeRequested, this, &ChangePassword::closeSelf);
    connect(this, &Page::closed, state, &ChangePasswordState::dispose);

    setFocusProxy(m_password);
    focusOnFirstShow(m_password);
    retranslate();
}

void ChangePassword::retranslate() {
    Page::retranslate();
    if (!m_state) return;
    const S s;
    FormColumn::setCaption(m_passwordLabel, m_password, s.Change_password());
    FormColumn::setCaption(m_password2Label, m_password2, s.Repeat_password());
    m_modify->setText(s.Modify());
    redraw();
}

void ChangePassword::redraw() {
    m_password->setPasswordHidden(m_state->passwordHidden());
    m_password2->setPasswordHidden(m_state->password2Hidden());
}
