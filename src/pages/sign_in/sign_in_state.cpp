/*
 * Carries a sign-in from the filled record to a stored account. The login method checks the
 * record, sends it and sorts the answer; a success goes through acceptSignIn, which has
 * storeSignIn write the preferences and then fires the logged-in event.
 */
#include "pages/sign_in/sign_in_state.h"

#include <QPointer>

#include "config/app_config.h"
#include "config/pref_keys.h"
#include "config/preferences.h"
#include "event/events.h"
#include "http/api_client.h"
#include "http/rest_client.h"
#include "l10n/s.h"
#include "util/debug_log.h"
#include "util/feedback.h"

// All four values are tested before the first write, which is what makes the store all-or-nothing.
bool storeSignIn(const UserInfo& user) {
    if (!user.email || !user.token || !user.uid || !user.expired_at) return false;
    auto& prefs = Preferences::instance();
    prefs.setString(PrefKeys::API_USER_EMAIL, *user.email);
    prefs.setString(PrefKeys::API_USER_TOKEN, *user.token);
    prefs.setInt(PrefKeys::API_USER_UID, *user.uid);
    prefs.setInt(PrefKeys::API_USER_EXPIRED_AT, *user.expired_at);
    return true;
}

bool acceptSignIn(const ResultUser& answer) {
    if (!answer.entities || !storeSignIn(*answer.entities)) {
        // Treated like a refused sign-in.
        VLOG() << "sign-in answer lacks the account values; nothing stored";
        Feedback::instance().snack(S().network_error_check_network());
        return false;
    }
    // Fired after the store, so a listener that reads the preferences finds the new account there.
    AppConfig::GLOBAL_EVENT_BUS().fire<UserLoggedInEvent>();
    return true;
}

void SignInState::togglePasswordHidden() {
    m_passwordHidden = !m_passwordHidden;
    emit changed();
}

// The trimmed e-mail is written back to the record, while the password is sent exactly as typed. A
// failed check returns before the overlay and the request, and emits no finished.
void SignInState::login() {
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
        // Dismissed before the test of self, because the overlay would otherwise stay up when the
        // state is destroyed during the request.
        Feedback::instance().dismissLoading();
        if (!self) return;
        if (!answer.ok()) {
            emit self->finished(false);
            return;
        }
        const ResultUser& r = answer.value();
        if (r.code == 200) {
            if (!acceptSignIn(r)) {
                emit self->finished(false);
                return;
            }
            // The result is reported before the page is asked to close.
            emit self->finished(true);
            emit self->closeRequested();
            return;
        }
        if (r.code == 10018) Feedback::instance().snack(S().device_limit_tips());
        emit self->finished(false);
    });
}
