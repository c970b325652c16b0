#include "app/shell/first_frame_gate.h"

#include <QEvent>
#include <QTimer>
#include <QWidget>
#include <QWindow>
#include <utility>

FirstFrameGate::FirstFrameGate(int fallbackMs, QObject* parent) : QObject(parent) {
    QTimer::singleShot(fallbackMs, this, &FirstFrameGate::open);
}

void FirstFrameGate::watch(QWidget* window) {
    if (window == m_window) return;
    if (m_window) m_window->removeEventFilter(this);
    m_window = window;
    if (window && !m_open) window->installEventFilter(this);
}

void FirstFrameGate::whenOpen(std::function<void()> work) {
    if (m_open)
        work();
    else
        m_waiting.append(std::move(work));
}

void FirstFrameGate::open() {
    if (m_open) return;
    m_open = true;
    if (m_window) m_window->removeEventFilter(this);
    // Work may hand over more work; that runs at once now.
    const QList<std::function<void()>> waiting = std::exchange(m_waiting, {});
    for (const auto& work : waiting) work();
}

bool FirstFrameGate::eventFilter(QObject* watched, QEvent* event) {
    // The window's own paint runs inside the first expose; the timer fires once it is out. An
    // update before the window is exposed draws nothing: under a window manager the expose comes
    // a round trip after the map, and the work held for the frame would run ahead of it.
    if (watched == m_window &&
        (event->type() == QEvent::Paint || event->type() == QEvent::UpdateRequest) &&
        m_window->windowHandle() && m_window->windowHandle()->isExposed())
        QTimer::singleShot(0, this, &FirstFrameGate::open);
    return QObject::eventFilter(watched, event);
}
