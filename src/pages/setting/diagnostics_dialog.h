#pragma once

#include <QList>

#include "pages/setting/diagnostics_bundle.h"
#include "ui/modal_overlay.h"

class QLabel;
class QPushButton;

// Says what a diagnostics bundle holds before it is written: the list of its files, each with
// what it carries, and Save / Cancel. Save closes it and emits saveRequested with the very
// bundle that was listed; Cancel, Escape and a click beside it close it and write nothing.
class DiagnosticsDialog : public ModalOverlay {
    Q_OBJECT
  public:
    DiagnosticsDialog(QWidget* anchor, DiagnosticsBundle bundle);

    const DiagnosticsBundle& bundle() const { return m_bundle; }
    // One label per member, in order: "about.txt: Program and Qt versions, ..."
    const QList<QLabel*>& entries() const { return m_entries; }
    QPushButton* saveButton() const { return m_save; }
    QPushButton* cancelButton() const { return m_cancel; }

  signals:
    void saveRequested(const DiagnosticsBundle& bundle);

  private:
    DiagnosticsBundle m_bundle;
    QList<QLabel*> m_entries;
    QPushButton* m_save = nullptr;
    QPushButton* m_cancel = nullptr;
};
