/*
 * Toggles the two hidden flags and runs the change-password request. modifyPass() first checks the
 * record locally, where a refusal ends in a message and no signal. Once sent, the answer comes
 * back through finished(), with closeRequested() after it on success.
 */
#include "pages/change_password/change_password_state.h"

#include <QPointer>

#include "event/feedback.h"
#include "http/api_client.h"
#include "http/rest_client.h"
#include "l10n/s.h"

void ChangePasswordState::togglePasswordHidden() {
    m_passwordHidden = !m_passwordHidden;
    emit changed();
}

void ChangePasswordState::togglePassword2Hidden() {
    m_password2Hidden = !m_password2Hidden;
    emit changed();
}

void ChangePasswordState::modifyPass() {
    if (m_disposed) return;
    const S s;
    if (m_record.password.isEmpty()) {
        Feedback::instance().snack(s.E10002());
        return;
    }
    // Exact: a password of spaces, or one with a trailing space, is sent as typed.
    if (m_record.password != m_record.password2) {
        Feedback::instance().snack(s.two_passwords_are_inconsistent());
        return;
    }
    Feedback::instance().showLoading();
    QPointer<ChangePasswordState> self(this);
    APIClient::create(this)->modifyPassword(m_record, [self](ApiResult<ResultUser> answer) {
        // Comes before the guard: the overlay is not the page's own and must go even when the page
        // has closed.
        Feedback::instance().dismissLoading();
        if (!self || self->m_disposed) return;
        // A delivered answer is not enough: any code but 200 ends in finished(false), and the page
        // stays open.
        const bool changed = answer.ok() && answer.value().code == 200;
        if (changed) Feedback::instance().snack(S().change_password_successfully());
        emit self->finished(changed);
        if (changed) emit self->closeRequested();
    });
}
