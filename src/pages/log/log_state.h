#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

// The log view's logic: the recent log as the view shows it, copying it and saving it. Every
// line passes the debug log's filter again on the way out, so what the ring holds from before a
// secret was known is hidden too.
class LogState : public QObject {
    Q_OBJECT
  public:
    explicit LogState(QObject* parent = nullptr);

    // The whole recent log, one line per line.
    QString text() const;
    // Lines written since the last call (the first call gives every line kept).
    QStringList takeNewLines();

    // Puts the whole log on the clipboard and says so.
    void copy();
    // Writes the whole log to `path` (owner-only); says how it went, and yields it.
    bool saveTo(const QString& path);
    // "vantiro-log-20260102-153000.txt", from the current time.
    static QString suggestedFileName();

  signals:
    // New lines arrived (at most once per pass of the event loop).
    void changed();

  private:
    quint64 m_seen = 0;
    bool m_pending = false;
};
