#pragma once

#include <QObject>
#include <QStringList>
#include <deque>

// The recent log in memory: the last `capacity` lines, each cut to kMaxLineLength characters.
// It is fed whether or not the debug log is shown on standard error, so the log view and the
// diagnostics bundle have it in a release build too. Lines are numbered from 1 as they come,
// so a reader can ask for only what it has not seen.
class LogRing : public QObject {
    Q_OBJECT
  public:
    static constexpr int kDefaultCapacity = 4000;
    static constexpr int kMaxLineLength = 1000;

    explicit LogRing(int capacity = kDefaultCapacity, QObject* parent = nullptr);

    // Adds one line (already filtered); a longer one is cut and marked.
    void append(const QString& line);
    void clear();

    int capacity() const { return m_capacity; }
    int size() const { return int(m_lines.size()); }
    // The number of the newest line; 0 before the first.
    quint64 lastNumber() const { return m_last; }
    // The lines kept, oldest first; with `after`, only those numbered above it.
    QStringList lines(quint64 after = 0) const;
    // The lines kept, one per line, each ended by a line feed.
    QString text() const;

  signals:
    void appended();

  private:
    int m_capacity;
    quint64 m_last = 0;
    std::deque<QString> m_lines;
};
