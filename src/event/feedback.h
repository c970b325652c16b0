#pragma once

#include <QObject>
#include <QStringList>
#include <QTimer>

// The app-wide message area and loading overlay, as logic without widgets. Any layer raises
// snack-bar messages and shows or dismisses the overlay here; the root view draws them.
class Feedback : public QObject {
    Q_OBJECT
  public:
    static Feedback& instance();

    // Queues a message; messages show one at a time, in the order raised.
    void snack(const QString& text);
    QString currentSnack() const { return m_current; }
    int pendingSnacks() const { return m_queue.size(); }
    // Every message that has been shown, oldest first (the debug view and tests read it).
    const QStringList& shownSnacks() const { return m_shown; }
    void setSnackDuration(int ms) { m_durationMs = ms; }
    int snackDuration() const { return m_durationMs; }
    // Drops the queue and history (tests).
    void reset();

    void showLoading();
    void dismissLoading();
    bool loadingVisible() const { return m_loading; }

  signals:
    // The message now on screen; empty when none.
    void snackChanged(const QString& text);
    void loadingChanged(bool visible);

  private:
    Feedback();
    void showNext();

    QStringList m_queue;
    QStringList m_shown;
    QString m_current;
    QTimer m_timer;
    int m_durationMs = 4000;
    bool m_loading = false;
};
