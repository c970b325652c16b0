#pragma once

#include <QObject>
#include <QPointer>

#include "http/model/request_records.h"

class SecondTimer;

// What the sign-up and password-reset forms share: the record every field writes, the "Send"
// button with its 60-second countdown, the two hidden-password flags and the four local checks.
class CodeFormState : public QObject {
    Q_OBJECT
  public:
    static constexpr int COUNTDOWN_START = 60;

    Register& record() { return m_record; }
    bool sendEnabled() const { return m_sendEnabled; }
    int countdown() const { return m_countdown; }
    bool passwordHidden() const { return m_passwordHidden; }
    bool password2Hidden() const { return m_password2Hidden; }
    void togglePasswordHidden();
    void togglePassword2Hidden();

    // Asks the service to mail a code; the countdown starts before the request goes out.
    void sendEmailAuthCode();
    // Starts the countdown, or starts its current second over when it is running.
    void initTimer();
    // The page is closing: the countdown stops and answers still on their way are ignored.
    void dispose();

  signals:
    void changed();
    // Done: the page closes itself.
    void closeRequested();
    // A code request was answered with `code`, or failed without an answer (0).
    void sendFinished(int code);
    // The final request was answered or failed.
    void finished(bool succeeded);

  protected:
    explicit CodeFormState(QObject* parent = nullptr) : QObject(parent) {}

    // Whether "Send" shows the loading overlay while its request is under way.
    virtual bool overlayOnSend() const = 0;
    // Whether an answer with this error code gives "Send" back at once.
    virtual bool errorEndsCountdown(int code) const = 0;

    // Strips the e-mail, then the four checks in order; shows the first failure and gives false.
    bool checkForm();
    bool disposed() const { return m_disposed; }

  private:
    void tick();
    void endCountdown();

    Register m_record;
    bool m_sendEnabled = true;
    int m_countdown = COUNTDOWN_START;
    QPointer<SecondTimer> m_timer;  // absent until the first code request
    bool m_passwordHidden = true;
    bool m_password2Hidden = true;
    bool m_disposed = false;
};
