#pragma once

#include <QList>

#include "http/model/payload_records.h"
#include "ui/modal_overlay.h"

class AccountState;
class QLabel;
class QPushButton;

// The referral record in an alert: the service's message, how many were referred and the
// hours earned, with actions to copy the code or the link.
class ReferralDialog : public ModalOverlay {
    Q_OBJECT
  public:
    ReferralDialog(QWidget* anchor, AccountState* state, const InviteCode& invite);

    QString title() const;
    QStringList lines() const;
    QPushButton* copyCodeButton() const { return m_copyCode; }
    QPushButton* copyLinkButton() const { return m_copyLink; }
    QPushButton* cancelButton() const { return m_cancel; }

  private:
    QLabel* m_title = nullptr;
    QList<QLabel*> m_lines;
    QPushButton* m_copyCode = nullptr;
    QPushButton* m_copyLink = nullptr;
    QPushButton* m_cancel = nullptr;
};
