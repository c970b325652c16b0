#include "platform/linux/kwriteconfig_queue.h"

#include <QDeadlineTimer>
#include <QProcess>
#include <QTimer>
#include <memory>

#include "base/debug_log.h"

KwriteconfigQueue::KwriteconfigQueue(QString file, QString group, int writeTimeoutMs)
    : m_file(std::move(file)), m_group(std::move(group)), m_writeTimeoutMs(writeTimeoutMs) {}

KwriteconfigQueue::~KwriteconfigQueue() {
    if (!idle()) abandon();
}

void KwriteconfigQueue::enqueue(const QString& tool, const QList<Entry>& entries) {
    for (const Entry& e : entries) {
        m_queue.append(Write{m_nextSeq++, tool, e});
        m_pending.insert(e.key, e.value);
        ++m_pendingCount[e.key];
    }
    runNext();
}

void KwriteconfigQueue::whenSettled(std::function<void(bool)> done) {
    if (idle()) {
        done(true);
        return;
    }
    m_waiters.append(Waiter{m_nextSeq - 1, false, std::move(done)});
}

void KwriteconfigQueue::runNext() {
    if (m_running || m_queue.isEmpty()) return;
    // Copies: a start that fails at once books the write, and the queue entry, before it returns.
    const Write w = m_queue.first();
    QStringList args{QStringLiteral("--file"), m_file,     QStringLiteral("--group"), m_group,
                     QStringLiteral("--key"),  w.entry.key};
    args << (w.entry.value ? *w.entry.value : QStringLiteral("--delete"));

    auto* p = new QProcess(&m_context);
    p->setStandardOutputFile(QProcess::nullDevice());
    p->setStandardErrorFile(QProcess::nullDevice());
    m_running = p;
    QObject::connect(p, &QProcess::finished, &m_context,
                     [this, p](int code, QProcess::ExitStatus status) {
                         finished(p, status == QProcess::NormalExit && code == 0);
                     });
    QObject::connect(p, &QProcess::errorOccurred, &m_context, [this, p](QProcess::ProcessError e) {
        if (e == QProcess::FailedToStart) finished(p, false);
    });
    // A tool that hangs (a locked file, a stuck bus) must not hold up every later change.
    QTimer::singleShot(m_writeTimeoutMs, p, [p, key = w.entry.key] {
        if (p->state() == QProcess::NotRunning) return;
        VLOG() << "system proxy: kwriteconfig did not finish in time for" << key << ", ending it";
        p->kill();
    });
    p->start(w.tool, args);
}

void KwriteconfigQueue::finished(QProcess* p, bool ok) {
    if (p != m_running || m_queue.isEmpty()) return;  // already booked (an error, then its end)
    m_running = nullptr;
    p->deleteLater();
    const Write w = m_queue.takeFirst();
    if (!ok) {
        // The key only: the values may be the user's own proxy, with its user name.
        VLOG() << "system proxy:" << w.tool << "failed for" << w.entry.key
               << (p->error() == QProcess::FailedToStart ? "(could not be started)" : "");
    }
    QList<std::function<void()>> due;
    settle(w, ok, due);
    runNext();
    // Last: a waiter may enqueue again.
    for (const auto& run : due) run();
}

void KwriteconfigQueue::settle(const Write& w, bool ok, QList<std::function<void()>>& due) {
    if (--m_pendingCount[w.entry.key] == 0) {
        // Readers go back to the file, which now says what really happened.
        m_pendingCount.remove(w.entry.key);
        m_pending.remove(w.entry.key);
    }
    if (ok) m_landedSinceDrain = true;
    for (auto it = m_waiters.begin(); it != m_waiters.end();) {
        if (w.seq > it->upTo) {
            ++it;
            continue;
        }
        it->failed = it->failed || !ok;
        if (w.seq < it->upTo) {
            ++it;
            continue;
        }
        due.append([done = std::move(it->done), landed = !it->failed] { done(landed); });
        it = m_waiters.erase(it);
    }
    if (m_queue.isEmpty() && m_landedSinceDrain) {
        m_landedSinceDrain = false;
        if (m_onDrained) due.prepend(m_onDrained);
    }
}

bool KwriteconfigQueue::flush(int msBound) {
    struct Outcome {
        bool settled = false;
        bool landed = false;
    };
    auto outcome = std::make_shared<Outcome>();
    whenSettled([outcome](bool landed) {
        outcome->settled = true;
        outcome->landed = landed;
    });
    const QDeadlineTimer deadline(msBound);
    // No event loop here (it may run from aboutToQuit): each run is waited for by its handle,
    // and its end starts the next one from inside the wait.
    while (!outcome->settled) {
        QProcess* p = m_running;
        if (!p || deadline.hasExpired()) {
            VLOG() << "system proxy:" << m_queue.size()
                   << "settings writes not made in time; giving up on them";
            abandon();
            break;
        }
        p->waitForFinished(deadline.isForever() ? -1
                                                : int(qMax<qint64>(1, deadline.remainingTime())));
        if (m_running == p && p->state() == QProcess::NotRunning) finished(p, false);
    }
    return outcome->landed;
}

void KwriteconfigQueue::abandon() {
    if (QProcess* p = m_running) {
        m_running = nullptr;
        QObject::disconnect(p, nullptr, &m_context, nullptr);
        if (p->state() != QProcess::NotRunning) {
            p->kill();
            p->waitForFinished(1000);
        }
        p->deleteLater();
    }
    QList<std::function<void()>> due;
    while (!m_queue.isEmpty()) settle(m_queue.takeFirst(), false, due);
    for (const auto& run : due) run();
}
