#pragma once

#include <QList>
#include <QPointer>

#include "http/model/payload_records.h"
#include "pages/account/referral_dialog.h"
#include "ui/page.h"

class AccountCard;
class AccountState;
class NoticeTile;
class QLabel;
class QMenu;
class QToolButton;
class QVBoxLayout;

// The account screen: who is signed in and until when, sign-in, sign-out and password change,
// support and referral, the fixed feature badges and the service's notices.
class Account : public Page {
    Q_OBJECT
  public:
    // Builds its own state when none is given; a given state is not owned.
    explicit Account(QWidget* parent = nullptr, AccountState* state = nullptr);

    AccountState* state() const { return m_state; }
    AccountCard* card() const { return m_card; }
    QToolButton* menuButton() const { return m_menuButton; }
    QMenu* menu() const { return m_menu; }
    const QList<NoticeTile*>& noticeTiles() const { return m_tiles; }
    ReferralDialog* referralDialog() const { return m_dialog; }
    // Runs a title-bar menu entry: 0 change password, 1 sign out.
    void chooseMenuEntry(int value);

  protected:
    void retranslate() override;

  private:
    void redraw();
    void rebuildNotices();
    void showReferral(const InviteCode& invite);

    AccountState* m_state = nullptr;
    AccountCard* m_card = nullptr;
    QToolButton* m_menuButton = nullptr;
    QMenu* m_menu = nullptr;
    QList<QLabel*> m_badgeLabels;
    QLabel* m_heading = nullptr;
    QVBoxLayout* m_noticeColumn = nullptr;
    QList<NoticeTile*> m_tiles;
    QList<Notice> m_shownNotices;
    QPointer<ReferralDialog> m_dialog;
};
