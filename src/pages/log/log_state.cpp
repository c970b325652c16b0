/*
 * Turns the log ring into text for the view, the clipboard and a file. The view reads step by
 * step, with m_seen marking the last line number it has taken, while text() reads the whole ring
 * and leaves that mark alone.
 */
#include "pages/log/log_state.h"

#include <QDateTime>
#include <QTimer>

#include "base/debug_log.h"
#include "base/log_filter.h"
#include "base/log_ring.h"
#include "event/feedback.h"
#include "l10n/s.h"
#include "platform/platform.h"
#include "ui/save_file_chooser.h"

namespace {

QStringList cleaned(const QStringList& lines) {
    QStringList out;
    out.reserve(lines.size());
    for (const QString& line : lines) out << LogFilter::clean(line);
    return out;
}

}  // namespace

LogState::LogState(QObject* parent) : QObject(parent) {
    // A core that writes fast must not redraw the view per line.
    connect(&DebugLog::ring(), &LogRing::appended, this, [this] {
        // The first line of a burst raises the flag and queues one signal; the rest return here.
        // The flag drops before the signal goes out, so a line written while it is being handled
        // queues another.
        if (m_pending) return;
        m_pending = true;
        QTimer::singleShot(0, this, [this] {
            m_pending = false;
            emit changed();
        });
    });
}

QString LogState::text() const {
    const QStringList lines = cleaned(DebugLog::ring().lines());
    // The last line ends in a newline too, but an empty log gives an empty string and not a lone
    // newline.
    return lines.isEmpty() ? QString() : lines.join(QLatin1Char('\n')) + QLatin1Char('\n');
}

QStringList LogState::takeNewLines() {
    const LogRing& ring = DebugLog::ring();
    const QStringList lines = cleaned(ring.lines(m_seen));
    m_seen = ring.lastNumber();
    return lines;
}

void LogState::copy() {
    Platform::clipboard().setText(text());
    Feedback::instance().snack(S().copy_successfully());
}

bool LogState::saveTo(const QString& path) {
    return SaveFileChooser::writeFile(path, text().toUtf8());
}

QString LogState::suggestedFileName() {
    return QStringLiteral("vantiro-log-%1.txt")
        .arg(QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss")));
}
