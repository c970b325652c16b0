/*
 * Sends the checked sign-up form and signs the new account in. Success needs an answer, code 200
 * and acceptSignIn(), tested in that order, so the value of a failed answer is never read.
 */
#include "pages/sign_up/sign_up_state.h"

#include "event/feedback.h"
#include "http/api_client.h"
#include "http/rest_client.h"
#include "http/session.h"

void SignUpState::registerUser() {
    if (disposed() || !checkForm()) return;
    Feedback::instance().showLoading();
    QPointer<SignUpState> self(this);
    APIClient::create(this)->registerUser(record(), [self](ApiResult<ResultUser> answer) {
        Feedback::instance().dismissLoading();
        if (!self || self->disposed()) return;
        const bool signedIn =
            answer.ok() && answer.value().code == 200 && Session::acceptSignIn(answer.value());
        emit self->finished(signedIn);
        if (signedIn) emit self->closeRequested();
    });
}
