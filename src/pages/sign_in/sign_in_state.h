#pragma once

#include <QObject>

#include "http/model/envelope_records.h"
#include "http/model/request_records.h"

// State and operation of the sign-in page.
class SignInState : public QObject {
    Q_OBJECT
  public:
    explicit SignInState(QObject* parent = nullptr) : QObject(parent) {}

    Login& record() { return m_login; }
    bool passwordHidden() const { return m_passwordHidden; }
    void togglePasswordHidden();

    // Checks the form, signs in and stores the account all-or-nothing.
    void login();

  signals:
    void changed();
    // Signed in: the page closes itself.
    void closeRequested();
    // The request has been answered or failed (tests and the page's busy state).
    void finished(bool signedIn);

  private:
    Login m_login;
    bool m_passwordHidden = true;
};
