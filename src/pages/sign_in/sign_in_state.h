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

// Stores the four sign-in values from a user record in order. Stores nothing and says so when
// any of them is missing, so that no partial sign-in is left behind.
struct UserInfo;
bool storeSignIn(const UserInfo& user);

// The end of every successful sign-in and sign-up: stores the account of a success answer and
// announces it on the event bus. An answer without the full account stores nothing, tells the
// user and gives false.
bool acceptSignIn(const ResultUser& answer);
