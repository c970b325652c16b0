#pragma once

#include <QFrame>

class AccountState;
class QLabel;
class QPushButton;
class QStackedWidget;
class QToolButton;
class TextIconRow;

// The card at the top of the account screen: the "Sign in" row or the e-mail, the expiry row
// with its refresh icon, and the Support and Referral buttons.
class AccountCard : public QFrame {
    Q_OBJECT
  public:
    AccountCard(AccountState* state, QWidget* parent = nullptr);

    TextIconRow* signInRow() const { return m_signIn; }
    QLabel* emailLabel() const { return m_email; }
    QLabel* expiryLabel() const { return m_expiry; }
    QToolButton* refreshButton() const { return m_refresh; }
    QPushButton* supportButton() const { return m_support; }
    QPushButton* referralButton() const { return m_referral; }

    void redraw();
    void retranslate();

  private:
    void openSignIn();

    AccountState* m_state;
    QStackedWidget* m_top = nullptr;
    TextIconRow* m_signIn = nullptr;
    QLabel* m_email = nullptr;
    QLabel* m_expiry = nullptr;
    QToolButton* m_refresh = nullptr;
    QWidget* m_refreshSpacer = nullptr;
    QPushButton* m_support = nullptr;
    QPushButton* m_referral = nullptr;
};
