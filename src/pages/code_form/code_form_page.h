#pragma once

#include "ui/page.h"

class CodeFormState;
class HtmlFragmentView;
class PasswordField;
class QLabel;
class QLineEdit;
class QPushButton;

// The page shared by sign-up and password reset: e-mail, code with its "Send" button, the
// password twice, optionally a referral code, the main button and the statement. The page
// draws its state and closes itself when the state asks.
class CodeFormPage : public Page {
    Q_OBJECT
  public:
    struct Texts {
        TitleSource title;
        TitleSource password;
        TitleSource password2;
        TitleSource mainButton;
    };

    CodeFormState* formState() const { return m_state; }
    QLineEdit* emailField() const { return m_email; }
    QLineEdit* codeField() const { return m_code; }
    QPushButton* sendButton() const { return m_send; }
    PasswordField* passwordField() const { return m_password; }
    PasswordField* password2Field() const { return m_password2; }
    QLineEdit* inviteField() const { return m_invite; }  // nullptr without a referral field
    QPushButton* mainButton() const { return m_main; }
    HtmlFragmentView* statement() const { return m_statement; }

  protected:
    // `withInvite` adds the referral field; `submit` runs the main button's operation.
    CodeFormPage(CodeFormState* state, Texts texts, bool withInvite, std::function<void()> submit,
                 QWidget* parent);

    void retranslate() override;

  private:
    void redraw();

    CodeFormState* m_state = nullptr;
    Texts m_texts;
    QLabel* m_emailLabel = nullptr;
    QLineEdit* m_email = nullptr;
    QLabel* m_codeLabel = nullptr;
    QLineEdit* m_code = nullptr;
    QPushButton* m_send = nullptr;
    QLabel* m_passwordLabel = nullptr;
    PasswordField* m_password = nullptr;
    QLabel* m_password2Label = nullptr;
    PasswordField* m_password2 = nullptr;
    QLabel* m_inviteLabel = nullptr;
    QLineEdit* m_invite = nullptr;
    QPushButton* m_main = nullptr;
    HtmlFragmentView* m_statement = nullptr;
};
