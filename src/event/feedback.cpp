/*
 * Shows queued messages one after another: showNext starts the timer, whose time-out clears the
 * message and calls showNext again. The loading methods emit only on a real change.
 */
#include "event/feedback.h"

Feedback& Feedback::instance() {
    static Feedback* f = new Feedback;  // lives for the whole run
    return *f;
}

Feedback::Feedback() {
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, [this] {
        m_current.clear();
        emit snackChanged(m_current);
        showNext();
    });
}

void Feedback::snack(const QString& text) {
    m_queue.append(text);
    // An empty text leaves m_current empty while its time runs, so the timer has to be checked
    // too.
    if (m_current.isEmpty() && !m_timer.isActive()) showNext();
}

void Feedback::showNext() {
    if (m_queue.isEmpty()) return;
    m_current = m_queue.takeFirst();
    m_shown.append(m_current);
    emit snackChanged(m_current);
    m_timer.start(m_durationMs);
}

void Feedback::reset() {
    m_timer.stop();
    m_queue.clear();
    m_shown.clear();
    m_current.clear();
    m_loading = false;
}

void Feedback::showLoading() {
    if (m_loading) return;
    m_loading = true;
    emit loadingChanged(true);
}

void Feedback::dismissLoading() {
    if (!m_loading) return;
    m_loading = false;
    emit loadingChanged(false);
}
