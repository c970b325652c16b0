#pragma once

#include "pages/code_form/code_form_state.h"

// The sign-up form: an account from an e-mail code, signed in at once.
class SignUpState : public CodeFormState {
    Q_OBJECT
  public:
    explicit SignUpState(QObject* parent = nullptr) : CodeFormState(parent) {}

    // `register`: checks the form, creates the account and signs in the way sign-in does.
    void registerUser();

  protected:
    bool overlayOnSend() const override { return true; }
    bool errorEndsCountdown(int) const override { return true; }
};
