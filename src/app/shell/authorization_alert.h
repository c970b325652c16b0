#pragma once

#include "init/init.h"
#include "ui/modal_overlay.h"

class QLabel;
class QPushButton;

// The alert shown when the macOS tunnel core could not be given its rights: "Continue" (in the
// warning style) asks again, "Exit" ends the program, Escape closes it without a choice. A
// click beside it does not close it.
class AuthorizationAlert : public ModalOverlay {
    Q_OBJECT
  public:
    explicit AuthorizationAlert(QWidget* anchor);

    QString title() const;
    QString text() const;
    QPushButton* continueButton() const { return m_continue; }
    QPushButton* exitButton() const { return m_exit; }

    // Makes the privilege check show this alert, over the window of the view that asked.
    static void install();

  signals:
    void answered(Init::AdminAlertChoice choice);

  private:
    QLabel* m_title = nullptr;
    QLabel* m_text = nullptr;
    QPushButton* m_continue = nullptr;
    QPushButton* m_exit = nullptr;
};
