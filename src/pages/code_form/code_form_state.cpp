/*
 * Holds the logic behind a form with an e-mailed code: requesting the code, counting down until
 * the next request, and checking the fields. sendEmailAuthCode() starts the timer, tick() keeps it
 * going, and a refusal may cut it short through endCountdown(). Subclasses choose the overlay and
 * which codes count as such a refusal.
 */
#include "pages/code_form/code_form_state.h"

#include "base/email_syntax.h"
#include "base/second_timer.h"
#include "event/feedback.h"
#include "http/api_client.h"
#include "http/rest_client.h"
#include "l10n/s.h"

void CodeFormState::togglePasswordHidden() {
    m_passwordHidden = !m_passwordHidden;
    emit changed();
}

void CodeFormState::togglePassword2Hidden() {
    m_password2Hidden = !m_password2Hidden;
    emit changed();
}

void CodeFormState::sendEmailAuthCode() {
    if (m_disposed) return;
    // Written back to the record, so the request carries the stripped address and not only the
    // check.
    m_record.email = m_record.email.trimmed();
    if (!EmailSyntax::isValid(m_record.email)) {
        Feedback::instance().snack(S().E10003());
        return;
    }
    initTimer();
    // Asked once and captured, so that showing and dismissing match even if this object is gone by
    // then.
    const bool overlay = overlayOnSend();
    if (overlay) Feedback::instance().showLoading();
    QPointer<CodeFormState> self(this);
    APIClient::create(this)->sendVerify(m_record, [self, overlay](ApiResult<Result> answer) {
        if (overlay) Feedback::instance().dismissLoading();
        if (!self || self->m_disposed) return;
        // A failed exchange lets the countdown run out.
        if (!answer.ok()) {
            emit self->sendFinished(0);
            return;
        }
        // An answer without a code counts as a refusal.
        const int code = int(answer.value().code.value_or(-1));
        // On 200 the countdown runs on, which spaces out requests. Other codes, including the -1
        // for a missing one, are put to the subclass.
        if (code == 200) {
            Feedback::instance().snack(S().sent_successfully());
        } else if (self->errorEndsCountdown(code)) {
            self->endCountdown();
        }
        emit self->sendFinished(code);
    });
}

void CodeFormState::initTimer() {
    if (!m_timer) {
        m_timer = SecondTimer::create(this);
        connect(m_timer, &SecondTimer::timeout, this, &CodeFormState::tick);
    }
    m_timer->start();
}

void CodeFormState::tick() {
    if (m_disposed) return;
    // From 60 the first tick gives 59 and the sixtieth gives 0; the next one finds 0, resets to 60
    // and enables Send. Each counting tick has to start the timer again.
    if (m_countdown != 0) {
        m_sendEnabled = false;
        --m_countdown;
        emit changed();
        m_timer->start();
        return;
    }
    m_countdown = COUNTDOWN_START;
    m_sendEnabled = true;
    emit changed();
}

void CodeFormState::endCountdown() {
    if (m_timer) m_timer->stop();
    m_countdown = COUNTDOWN_START;
    m_sendEnabled = true;
    emit changed();
}

void CodeFormState::dispose() {
    m_disposed = true;
    if (m_timer) m_timer->stop();
}

bool CodeFormState::checkForm() {
    m_record.email = m_record.email.trimmed();
    const S s;
    QString problem;
    if (!EmailSyntax::isValid(m_record.email)) {
        problem = s.E10003();
    } else if (m_record.email_code.isEmpty()) {
        problem = s.E10008();
    } else if (m_record.password.isEmpty()) {
        problem = s.E10002();
    } else if (m_record.password != m_record.password2) {
        problem = s.two_passwords_are_inconsistent();
    }
    if (problem.isEmpty()) return true;
    Feedback::instance().snack(problem);
    return false;
}
