#pragma once

#include <QPointer>
#include <QWidget>

class QVariantAnimation;

// A translucent layer with a busy indicator over the pages, shown while Feedback's loading flag
// is up. While shown it takes the pointer and the keyboard from everything under `blocked`.
class LoadingOverlay : public QWidget {
    Q_OBJECT
  public:
    LoadingOverlay(QWidget* blocked, QWidget* parent);
    ~LoadingOverlay() override;

    // Whether the indicator is currently animating (it runs only while the overlay is shown).
    bool animating() const;

  protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void changeEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    bool focusNextPrevChild(bool next) override;
    void mousePressEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

  private:
    void setShown(bool shown);
    bool isUnderBlocked(QObject* object) const;

    QPointer<QWidget> m_blocked;
    QPointer<QWidget> m_focusBefore;
    QVariantAnimation* m_spin = nullptr;
    bool m_filtering = false;
};
