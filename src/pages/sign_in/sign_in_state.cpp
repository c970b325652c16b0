/*
 * Checks the sign-in form, sends it and turns the answer into signals. An empty field stops with a
 * notice before any request and without finished(); an answer that finds this state alive emits
 * finished() once, followed by closeRequested() on success.
 */
#include "pages/sign_in/sign_in_state.h"

#include <QPointer>

#include "base/debug_log.h"
#include "config/pref_keys.h"
#include "config/preferences.h"
#include "event/app_config.h"
#include "event/events.h"
#include "event/feedback.h"
#include "http/api_client.h"
#include "http/rest_client.h"
#include "http/session.h"
#include "l10n/s.h"

void SignInState::togglePasswordHidden() {
    m_passwordHidden = !m_passwordHidden;
    emit changed();
}

void SignInState::login() {
    // Trimmed in the stored record itself, so an e-mail of spaces counts as empty.
    m_login.email = m_login.email.trimmed();
    const S s;
    if (m_login.email.isEmpty()) {
        Feedback::instance().snack(s.E10003());
        return;
    }
    if (m_login.password.isEmpty()) {
        Feedback::instance().snack(s.E10002());
        return;
    }
    Feedback::instance().showLoading();
    QPointer<SignInState> self(this);
    APIClient::create(this)->login(m_login, [self](ApiResult<ResultUser> answer) {
        // Comes before the check of self: the overlay is not owned by this state and would stay up
        // if the page went away during the request.
        Feedback::instance().dismissLoading();
        if (!self) return;
        if (!answer.ok()) {
            emit self->finished(false);
            return;
        }
        const ResultUser& r = answer.value();
        if (r.code == 200) {
            if (!Session::acceptSignIn(r)) {
                emit self->finished(false);
                return;
            }
            emit self->finished(true);
            emit self->closeRequested();
            return;
        }
        if (r.code == 10018) Feedback::instance().snack(S().device_limit_tips());
        emit self->finished(false);
    });
}
