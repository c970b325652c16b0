#pragma once

#include "ui/page.h"

class LogState;
class QLabel;
class QPlainTextEdit;
class QPushButton;

// The recent log, pushed from the settings screen: the filtered lines as they come, with Copy
// (to the clipboard) and Save (to a file the user chooses).
class LogPage : public Page {
    Q_OBJECT
  public:
    explicit LogPage(QWidget* parent = nullptr);

    LogState* state() const { return m_state; }
    QPlainTextEdit* view() const { return m_view; }
    QPushButton* copyButton() const { return m_copy; }
    QPushButton* saveButton() const { return m_save; }

    // Asks where to save the log, then writes it.
    void save();

  protected:
    void retranslate() override;

  private:
    void appendNewLines();

    LogState* m_state = nullptr;
    QLabel* m_note = nullptr;
    QPlainTextEdit* m_view = nullptr;
    QPushButton* m_copy = nullptr;
    QPushButton* m_save = nullptr;
};
