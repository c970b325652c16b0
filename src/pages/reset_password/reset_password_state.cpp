/*
 * Sends a form that passed its check to the server, reports the outcome through finished and, on
 * success, asks for the page to close.
 */
#include "pages/reset_password/reset_password_state.h"

#include "event/feedback.h"
#include "http/api_client.h"
#include "http/rest_client.h"
#include "l10n/s.h"

void ResetPasswordState::resetPass() {
    if (disposed() || !checkForm()) return;
    Feedback::instance().showLoading();
    QPointer<ResetPasswordState> self(this);
    APIClient::create(this)->resetPassword(record(), [self](ApiResult<ResultUser> answer) {
        // Comes before the guards, so the loading layer goes away even if the form was closed
        // meanwhile.
        Feedback::instance().dismissLoading();
        if (!self || self->disposed()) return;
        const bool reset = answer.ok() && answer.value().code == 200;
        if (reset) Feedback::instance().snack(S().reset_password_successfully());
        emit self->finished(reset);
        if (reset) emit self->closeRequested();
    });
}
