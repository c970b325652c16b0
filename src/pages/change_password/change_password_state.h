#pragma once

#include <QObject>

#include "http/model/request_records.h"

// The change-password form of a signed-in user: the new password twice. The service knows the
// account by the sign-in token, so nothing but the two passwords is filled in.
class ChangePasswordState : public QObject {
    Q_OBJECT
  public:
    explicit ChangePasswordState(QObject* parent = nullptr) : QObject(parent) {}

    Register& record() { return m_record; }
    bool passwordHidden() const { return m_passwordHidden; }
    bool password2Hidden() const { return m_password2Hidden; }
    void togglePasswordHidden();
    void togglePassword2Hidden();

    // Checks the two fields and sends them as typed; stores nothing.
    void modifyPass();
    // The page is closing: an answer still on its way is ignored.
    void dispose() { m_disposed = true; }

  signals:
    void changed();
    void closeRequested();
    void finished(bool succeeded);

  private:
    Register m_record;
    bool m_passwordHidden = true;
    bool m_password2Hidden = true;
    bool m_disposed = false;
};
