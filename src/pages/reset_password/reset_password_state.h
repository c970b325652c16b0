#pragma once

#include "pages/code_form/code_form_state.h"

// The password-reset form: a new password for an existing account, from an e-mail code.
class ResetPasswordState : public CodeFormState {
    Q_OBJECT
  public:
    explicit ResetPasswordState(QObject* parent = nullptr) : CodeFormState(parent) {}

    // Checks the form and sets the new password; nobody is signed in by it.
    void resetPass();

  protected:
    bool overlayOnSend() const override { return false; }
    // Only a refused address gives "Send" back; other refusals let the countdown run out.
    bool errorEndsCountdown(int code) const override { return code == 10003; }
};
