/*
 * Keeps the latest lines, numbered by a running count, so that a reader can ask for just the ones
 * it has not seen.
 */
#include "base/log_ring.h"

LogRing::LogRing(int capacity, QObject* parent) : QObject(parent), m_capacity(qMax(1, capacity)) {}

void LogRing::append(const QString& line) {
    if (line.size() > kMaxLineLength) {
        m_lines.push_back(line.left(kMaxLineLength) + QStringLiteral(" [cut]"));
    } else {
        m_lines.push_back(line);
    }
    ++m_last;
    while (int(m_lines.size()) > m_capacity) m_lines.pop_front();
    emit appended();
}

void LogRing::clear() {
    // m_last stays, so numbering goes on from where it was.
    m_lines.clear();
    emit appended();
}

QStringList LogRing::lines(quint64 after) const {
    // Line n sits at index n - first, where first is the number of the oldest line kept.
    const quint64 first = m_last - m_lines.size() + 1;
    const quint64 from = after < first ? 0 : after - first + 1;
    QStringList out;
    for (quint64 i = from; i < m_lines.size(); ++i) out << m_lines[i];
    return out;
}

QString LogRing::text() const {
    QString out;
    for (const QString& line : m_lines) out += line + QLatin1Char('\n');
    return out;
}
