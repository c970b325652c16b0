#include "pages/change_password/change_password.h"

#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

#include "ui/navigator.h"
#include "ui/navigator.h"
#include "l10n/s.h"
#include "pages/change_password/change_password_state.h"
#include "ui/form_style.h"
#include "ui/password_field.h"

ChangePassword::ChangePassword(QWidget* parent)
    : Page([] { return S().Change_password(); }, parent) {
    setObjectName(QStringLiteral("ChangePassword"));
    m_state = new ChangePasswordState(this);

    QScrollArea* scroll = addScrollArea();

    auto* form = new QWidget;
    form->setAutoFillBackground(false);
    scroll->setWidget(form);
    auto* column = new QVBoxLayout(form);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(4);

    m_passwordLabel = FormStyle::caption(form);
    m_password = new PasswordField(form);
    m_password->setObjectName(QStringLiteral("password"));
    m_passwordLabel->setBuddy(m_password);
    m_password2Label = FormStyle::caption(form);
    m_password2 = new PasswordField(form);
    m_password2->setObjectName(QStringLiteral("password2"));
    m_password2Label->setBuddy(m_password2);
    m_modify = new QPushButton(form);
    m_modify->setObjectName(QStringLiteral("modify"));
    FormStyle::styleOutlinedButton(m_modify);

    column->addWidget(m_passwordLabel);
    column->addWidget(m_password);
    column->addSpacing(12);
    column->addWidget(m_password2Label);
    column->addWidget(m_password2);
    column->addSpacing(20);
    column->addWidget(m_modify);
    column->addStretch(1);

    setTabOrder(m_password, m_password->eyeButton());
    setTabOrder(m_password->eyeButton(), m_password2);
    setTabOrder(m_password2, m_password2->eyeButton());
    setTabOrder(m_password2->eyeButton(), m_modify);

    ChangePasswordState* state = m_state;
    connect(m_password, &QLineEdit::textChanged, state,
            [state](const QString& t) { state->record().password = t; });
    connect(m_password2, &QLineEdit::textChanged, state,
            [state](const QString& t) { state->record().password2 = t; });
    connect(m_password, &QLineEdit::returnPressed, m_password2,
            [this] { m_password2->setFocus(Qt::TabFocusReason); });
    connect(m_password2, &QLineEdit::returnPressed, state, &ChangePasswordState::modifyPass);
    connect(m_password->eyeButton(), &QToolButton::clicked, state,
            &ChangePasswordState::togglePasswordHidden);
    connect(m_password2->eyeButton(), &QToolButton::clicked, state,
            &ChangePasswordState::togglePassword2Hidden);
    connect(m_modify, &QPushButton::clicked, state, &ChangePasswordState::modifyPass);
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
    m_passwordLabel->setText(s.Change_password());
    m_password->setAccessibleName(s.Change_password());
    m_password2Label->setText(s.Repeat_password());
    m_password2->setAccessibleName(s.Repeat_password());
    m_modify->setText(s.Modify());
    redraw();
}

void ChangePassword::redraw() {
    m_password->setPasswordHidden(m_state->passwordHidden());
    m_password2->setPasswordHidden(m_state->password2Hidden());
}
