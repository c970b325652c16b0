#pragma once

#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <functional>
#include <optional>

class QProcess;

// Key writes to one group of a KDE configuration file, each a run of kwriteconfig (an argument
// vector, no shell), made one after the other in the background so that the window never waits
// for the tool. The values still on their way are kept, so that readers see what was asked for.
class KwriteconfigQueue {
  public:
    struct Entry {
        QString key;
        std::optional<QString> value;  // none: the key is deleted
    };

    KwriteconfigQueue(QString file, QString group, int writeTimeoutMs);
    // Ends a write still running, by its own handle; the writes after it are not made.
    ~KwriteconfigQueue();

    // Runs once the queue has drained after a write landed (a failed one may have left part).
    void setOnDrained(std::function<void()> onDrained) { m_onDrained = std::move(onDrained); }

    // `tool` is the kwriteconfig to run for these entries, in this order, after those before.
    void enqueue(const QString& tool, const QList<Entry>& entries);
    // For each key with a write still to finish, the value the last one sets.
    const QHash<QString, std::optional<QString>>& pending() const { return m_pending; }
    bool idle() const { return m_queue.isEmpty(); }

    // `done(landed)` once every write enqueued so far has finished; false when one failed.
    // Runs at once when nothing is queued.
    void whenSettled(std::function<void(bool landed)> done);
    // Waits up to `msBound` for the queue to drain without an event loop; past it, the running
    // write is ended and the rest dropped. True when every write landed.
    bool flush(int msBound);

  private:
    struct Write {
        quint64 seq = 0;
        QString tool;
        Entry entry;
    };
    struct Waiter {
        quint64 upTo = 0;
        bool failed = false;
        std::function<void(bool)> done;
    };

    void runNext();
    void finished(QProcess* p, bool ok);
    // Books a finished write; the waiters it completes go to `due`.
    void settle(const Write& w, bool ok, QList<std::function<void()>>& due);
    void abandon();

    QString m_file;
    QString m_group;
    int m_writeTimeoutMs;
    QObject m_context;     // parent of the runs, receiver of their signals
    QList<Write> m_queue;  // the first one runs
    QPointer<QProcess> m_running;
    QHash<QString, std::optional<QString>> m_pending;
    QHash<QString, int> m_pendingCount;
    QList<Waiter> m_waiters;
    quint64 m_nextSeq = 1;
    bool m_landedSinceDrain = false;
    std::function<void()> m_onDrained;
};
