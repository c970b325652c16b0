/*
 * Sets up the shared code form for a password reset by supplying its texts and its submit action.
 * The texts are functions, so each call reads them afresh.
 */
#include "pages/reset_password/reset_password.h"

#include "l10n/s.h"
#include "pages/reset_password/reset_password_state.h"

namespace {

CodeFormPage::Texts resetTexts() {
    return {[] { return S().reset_password(); }, [] { return S().new_password(); },
            [] { return S().repeat_new_password(); }, [] { return S().confirm_reset(); }};
}

}  // namespace

ResetPassword::ResetPassword(QWidget* parent) : ResetPassword(new ResetPasswordState, parent) {}

// One state object has to reach both the base class and m_state. The base is built first, so the
// lambda captures the parameter, not the member.
ResetPassword::ResetPassword(ResetPasswordState* state, QWidget* parent)
    : CodeFormPage(
          state, resetTexts(), false, [state] { state->resetPass(); }, parent),
      m_state(state) {
    setObjectName(QStringLiteral("ResetPassword"));
}
