#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <functional>

class QWidget;

// Opens once the watched window's first frame is out, or after `fallbackMs` when none comes (a
// window mapped but never drawn: another workspace, no compositor), and then runs, in order, the
// work that waited for it. Work handed over after the opening runs at once.
class FirstFrameGate : public QObject {
    Q_OBJECT
  public:
    explicit FirstFrameGate(int fallbackMs, QObject* parent = nullptr);

    // The window whose frame counts; the latest one given.
    void watch(QWidget* window);
    bool isOpen() const { return m_open; }
    void whenOpen(std::function<void()> work);

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void open();

    QPointer<QWidget> m_window;
    bool m_open = false;
    QList<std::function<void()>> m_waiting;
};
