#pragma once

#include <QLineEdit>

class QToolButton;

// A password line edit with the eye button at its trailing end. The page owns the hidden flag:
// it connects the eye's click to its state and calls setPasswordHidden when the state changes.
class PasswordField : public QLineEdit {
    Q_OBJECT
  public:
    explicit PasswordField(QWidget* parent = nullptr);

    QToolButton* eyeButton() const { return m_eye; }
    // Hides or shows the text; the eye shows what a press would do, and names it.
    void setPasswordHidden(bool hidden);

  protected:
    void resizeEvent(QResizeEvent* event) override;

  private:
    QToolButton* m_eye = nullptr;
};
