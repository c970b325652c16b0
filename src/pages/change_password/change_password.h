/*
 * Ties the change-password widgets to a ChangePasswordState, which holds what is typed and whether
 * each password is hidden. The accessors hand out the page's own pointers, not copies, so what a
 * caller does through them acts on the live form.
 */
#pragma once

#include "ui/page.h"

class ChangePasswordState;
class PasswordField;
class QLabel;
class QPushButton;

// The change-password screen: the new password twice and "Modify"; closes itself on success.
class ChangePassword : public Page {
    Q_OBJECT
  public:
    explicit ChangePassword(QWidget* parent = nullptr);

    ChangePasswordState* state() const { return m_state; }
    PasswordField* passwordField() const { return m_password; }
    PasswordField* password2Field() const { return m_password2; }
    QPushButton* modifyButton() const { return m_modify; }

  protected:
    void retranslate() override;

  private:
    void redraw();

    ChangePasswordState* m_state = nullptr;
    QLabel* m_passwordLabel = nullptr;
    PasswordField* m_password = nullptr;
    QLabel* m_password2Label = nullptr;
    PasswordField* m_password2 = nullptr;
    QPushButton* m_modify = nullptr;
};
