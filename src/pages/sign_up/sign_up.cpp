/*
 * Supplies the shared code form with sign-up's texts, referral field and operation.
 */
#include "pages/sign_up/sign_up.h"

#include "l10n/s.h"
#include "pages/sign_up/sign_up_state.h"

namespace {

CodeFormPage::Texts signUpTexts() {
    return {[] { return S().Sign_up(); }, [] { return S().Password(); },
            [] { return S().Repeat_password(); }, [] { return S().Sign_up(); }};
}

}  // namespace

// Delegates so that the base class, the submit function and m_state all receive the same new state
// object.
SignUp::SignUp(QWidget* parent) : SignUp(new SignUpState, parent) {}

SignUp::SignUp(SignUpState* state, QWidget* parent)
    : CodeFormPage(
          state, signUpTexts(), true, [state] { state->registerUser(); }, parent),
      m_state(state) {
    setObjectName(QStringLiteral("SignUp"));
}
