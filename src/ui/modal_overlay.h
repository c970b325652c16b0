#pragma once

#include <QPointer>
#include <QWidget>

class QVBoxLayout;

// A dialog drawn inside the window rather than as a window of its own: a dimming layer over the
// whole window with a card in its centre. Being part of the window it shows on every platform
// (no window placement needed) and a click beside the card can be told apart from one on it.
// While open it keeps the pointer and Tab focus to itself. It deletes itself when closed.
class ModalOverlay : public QWidget {
    Q_OBJECT
  public:
    // Covers the window that `anchor` belongs to.
    explicit ModalOverlay(QWidget* anchor);
    ~ModalOverlay() override;

    QWidget* card() const { return m_card; }
    QVBoxLayout* cardLayout() const { return m_cardLayout; }

    // The card's corner radius (default 4 px).
    void setCardRadius(int px);

    // Whether a click beside the card closes the dialog as dismissed (default: yes).
    void setClosesOnOutsideClick(bool on) { m_outsideCloses = on; }
    bool closesOnOutsideClick() const { return m_outsideCloses; }

    // Shows the dialog above everything else in the window and takes the keyboard focus.
    void open();
    // Closes without a choice, as Escape and (when allowed) a click outside do.
    void dismiss();
    // Closes after the dialog's own action has been taken.
    void finish();

  signals:
    // Closed without a choice.
    void dismissed();

  protected:
    // Escape; the default dismisses.
    virtual void escapePressed() { dismiss(); }

    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool focusNextPrevChild(bool next) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void closeNow();

    QPointer<QWidget> m_window;
    QPointer<QWidget> m_focusBefore;
    QWidget* m_card = nullptr;
    QVBoxLayout* m_cardLayout = nullptr;
    bool m_outsideCloses = true;
    bool m_closed = false;
};
