#pragma once

#include "ui/page.h"
#include "ui/password_field.h"

class QLabel;
class HtmlFragmentView;
class QLineEdit;
class QPushButton;
class QToolButton;
class SignInState;

// The sign-in screen: e-mail and password, the way to a forgotten password and to sign-up,
// and the statement with its links. Closes itself after a successful sign-in, and after a
// sign-up that left a user signed in.
class SignIn : public Page {
    Q_OBJECT
  public:
    explicit SignIn(QWidget* parent = nullptr);

    SignInState* state() const { return m_state; }
    QLineEdit* emailField() const { return m_email; }
    QLineEdit* passwordField() const { return m_password; }
    QToolButton* eyeButton() const { return m_eye; }
    QPushButton* forgetPasswordButton() const { return m_forget; }
    QPushButton* signInButton() const { return m_signIn; }
    QPushButton* signUpButton() const { return m_signUp; }
    HtmlFragmentView* statement() const { return m_statement; }

    // Accessible names of the eye button, in the current language.
    static QString showPasswordText();
    static QString hidePasswordText();

  protected:
    void retranslate() override;

  private:
    void redraw();
    void openSignUp();

    SignInState* m_state = nullptr;
    QLabel* m_emailLabel = nullptr;
    QLineEdit* m_email = nullptr;
    QLabel* m_passwordLabel = nullptr;
    PasswordField* m_password = nullptr;
    QToolButton* m_eye = nullptr;
    QPushButton* m_forget = nullptr;
    QPushButton* m_signIn = nullptr;
    QPushButton* m_signUp = nullptr;
    HtmlFragmentView* m_statement = nullptr;
};
