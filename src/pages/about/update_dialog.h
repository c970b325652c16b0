#pragma once

#include "init/update_check.h"
#include "ui/modal_overlay.h"

class QLabel;
class QPushButton;

// The alert that offers a new version: title, release text, "Update" in the warning style and,
// unless the update is mandatory, "Cancel". A click beside it does not close it.
class UpdateDialog : public ModalOverlay {
    Q_OBJECT
  public:
    UpdateDialog(QWidget* anchor, const UpdateOffer& offer);

    QString title() const;
    QString text() const;
    // How to update with the package manager; empty for a download.
    QString hint() const;
    QPushButton* updateButton() const { return m_update; }
    QPushButton* cancelButton() const { return m_cancel; }  // nullptr when mandatory

    // Makes update checks show this dialog, over the window of the view that asked.
    static void install();

  protected:
    // Escape cancels, unless there is nothing to cancel.
    void escapePressed() override;

  private:
    UpdateOffer m_offer;
    QLabel* m_title = nullptr;
    QLabel* m_text = nullptr;
    QLabel* m_hint = nullptr;
    QPushButton* m_update = nullptr;
    QPushButton* m_cancel = nullptr;
};
