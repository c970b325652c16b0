#pragma once

#include <QString>
#include <QtGlobal>
#include <memory>

class QTemporaryDir;
class QWidget;
class ReferenceService;

// A signed-in (or signed-out) user for the account and devices screens: an in-process
// reference service on a loopback address of its own, with a demo account, four devices, a
// referral record and the sign-in values in a throw-away preferences store.
class AccountSample {
  public:
    // `signedIn` false leaves the store without a user; `expiresAt` is when the demo user's
    // subscription ends (Unix seconds). Call before the root view is built.
    static constexpr qint64 kExpiresAt = 1924948800;  // 2030-12-31 12:00 UTC
    AccountSample(bool signedIn, const QTemporaryDir& prefsDir, qint64 expiresAt = kExpiresAt);
    ~AccountSample();
    bool ok() const { return m_ok; }

    // Lets the pages' start-up requests finish.
    static void settle(int ms);
    // With the account screen in `root`: expands notice `index`, or opens the referral dialog.
    static bool expandNotice(QWidget* root, int index);
    static bool openReferral(QWidget* root);

  private:
    std::unique_ptr<ReferenceService> m_service;
    bool m_ok = false;
};
