#pragma once

#include "pages/code_form/code_form_page.h"

class SignUpState;

// The sign-up screen: a new account from an e-mail code, signed in on success. The sign-in
// screen below closes itself when this one leaves a user signed in.
class SignUp : public CodeFormPage {
    Q_OBJECT
  public:
    explicit SignUp(QWidget* parent = nullptr);

    SignUpState* state() const { return m_state; }

  private:
    SignUp(SignUpState* state, QWidget* parent);

    SignUpState* m_state;
};
