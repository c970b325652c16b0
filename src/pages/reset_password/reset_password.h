#pragma once

#include "pages/code_form/code_form_page.h"

class ResetPasswordState;

// The password-reset screen: a new password from an e-mail code; back to sign-in on success,
// still signed out.
class ResetPassword : public CodeFormPage {
    Q_OBJECT
  public:
    explicit ResetPassword(QWidget* parent = nullptr);

    ResetPasswordState* state() const { return m_state; }

  private:
    ResetPassword(ResetPasswordState* state, QWidget* parent);

    ResetPasswordState* m_state;
};
