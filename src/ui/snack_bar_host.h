#pragma once

#include <QWidget>

class QLabel;

// The app-wide message area: a bar floating at the bottom of the root view that shows
// Feedback's current message. Feedback queues the messages and times them, so they show one at
// a time in the order raised, and a message outlives the page that raised it.
class SnackBarHost : public QWidget {
    Q_OBJECT
  public:
    explicit SnackBarHost(QWidget* parent);

    QString text() const;
    // Places the bar along the bottom edge of its parent.
    void reposition();

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void showMessage(const QString& text);

    QLabel* m_label = nullptr;
};
