#pragma once

#include <QList>
#include <QStringList>
#include <QUrl>

#include "http/model/payload_records.h"
#include "pages/signed_in/signed_in_state.h"

// The account screen's data: the signed-in user's record and the service's notices, both
// cached in the preferences store, and the referral record fetched on demand.
class AccountState : public SignedInState {
    Q_OBJECT
  public:
    // Runs init(); every sign-in updates the user record again.
    explicit AccountState(QObject* parent = nullptr);
    ~AccountState() override;

    const UserInfo& user() const { return m_user; }
    const QList<Notice>& notices() const { return m_notices; }
    // What the screen counts as signed in: a record with an e-mail.
    bool signedIn() const { return m_user.email.has_value(); }

    void init();
    // Shows the stored record at once, then the server's when its text differs.
    void updateUserInfo();
    void initNotifications();
    // Asks for the referral record; referralReady() carries it to the dialog.
    void inviteCode();

    // The left item of the expiry row in the current language.
    QString expiryText() const;
    // The referral dialog's three content lines.
    static QStringList referralLines(const InviteCode& invite);
    // Puts `text` on the clipboard and says so; empty text copies nothing.
    void copy(const QString& text);
    static QUrl supportUrl();
    void openSupport();
    void signOut();

  signals:
    void referralReady(const InviteCode& invite);

  protected:
    void refresh() override { updateUserInfo(); }
    void forget() override { m_user = UserInfo(); }

  private:
    void redraw();

    UserInfo m_user;
    QList<Notice> m_notices;
};
