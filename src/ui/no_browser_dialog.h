#pragma once

#include <QUrl>

#include "ui/modal_overlay.h"

class QLabel;
class QPushButton;

// Said when a web address could not be handed to any browser: the address as selectable text
// and a "Copy" button, so the user can open it by hand. Every link of the program ends here when
// the system has no browser (payment page, support, website, download page, terms).
class NoBrowserDialog : public ModalOverlay {
    Q_OBJECT
  public:
    NoBrowserDialog(QWidget* anchor, const QUrl& url);

    QString address() const;
    QPushButton* copyButton() const { return m_copy; }
    QPushButton* closeButton() const { return m_close; }

    // Shows `url` over the main window; nothing when there is no window.
    static void show(const QUrl& url);
    // Makes every failed web link show this dialog.
    static void install();

  private:
    QLabel* m_address = nullptr;
    QPushButton* m_copy = nullptr;
    QPushButton* m_close = nullptr;
};
