#pragma once

#include <QHash>
#include <QList>
#include <QObject>
#include <QQueue>
#include <QString>
#include <functional>
#include <optional>

class QTimer;

// Where a line answers: its `host` and `port` as the server sent them.
struct LatencyTarget {
    std::optional<QString> host;
    std::optional<qint64> port;

    // What the probe files its figure under.
    QString key() const;
};

// One measurement: the TCP connect time, or no answer (refused, unreachable, timed out, or a
// host that is no host at all).
struct Latency {
    enum class Kind { Answered, NoAnswer };
    Kind kind = Kind::NoAnswer;
    int ms = 0;  // Answered only; at least 1
    bool operator==(const Latency&) const = default;
};

// Opens TCP connections for the probe. The seam lets tests hold a connect or count them.
class LatencyDialer {
  public:
    // The connect time in whole milliseconds (at least 1), or nothing when it failed.
    using Done = std::function<void(std::optional<int> ms)>;

    virtual ~LatencyDialer() = default;
    // Starts a connect to `host`:`port` that never goes through a proxy, and never blocks (name
    // lookup included). `done` runs once, later, never from inside this call. The returned
    // object, a child of `parent`, is the attempt: deleting it aborts it, and `done` then never
    // runs.
    virtual QObject* dial(const QString& host, quint16 port, QObject* parent, Done done) = 0;

    // QTcpSocket's.
    static LatencyDialer& tcp();
    // tcp(), unless a test has set another (nullptr restores it).
    static LatencyDialer& standard();
    static void setStandard(LatencyDialer* dialer);
};

// Measures how long a TCP connect to each target takes: every target at most once an interval,
// a bounded number at a time, each with a time-out. It keeps the last figure of every target.
class LatencyProbe : public QObject {
    Q_OBJECT
  public:
    struct Options {
        int maxParallel = 8;
        int timeoutMs = 3000;
        qint64 intervalMs = 60 * 1000;
    };

    // Whether a target can be measured: None when its host or port is missing or the host is
    // empty (nothing to show), Invalid when either is not a real host or port (no answer, and no
    // connect is tried: a host such as "0.0.0.0" or "1.2.3" would measure something else).
    enum class Check { None, Invalid, Valid };
    static Check check(const LatencyTarget& target);

    // `dialer` (not owned) defaults to LatencyDialer::standard() at each dial.
    explicit LatencyProbe(QObject* parent = nullptr);
    void setOptions(const Options& options) { m_options = options; }
    const Options& options() const { return m_options; }
    void setDialer(LatencyDialer* dialer) { m_dialer = dialer; }

    // Measures every target that has not been measured within the interval (by the platform
    // clock); an invalid one gets its no-answer at once. Returns how many connects it queued.
    int measure(const QList<LatencyTarget>& targets);
    // Stops every connect under way or waiting, and forgets every figure and when it was taken.
    void reset();

    std::optional<Latency> result(const LatencyTarget& target) const;
    // Every figure by LatencyTarget::key().
    const QHash<QString, Latency>& results() const { return m_results; }
    int inFlight() const { return int(m_attempts.size()); }
    int waiting() const { return int(m_queue.size()); }

  signals:
    // A figure was added or changed, or reset() forgot them.
    void changed();

  private:
    struct Attempt {
        QString key;
        QObject* handle = nullptr;
        QTimer* timer = nullptr;
    };
    void pump();
    void finish(quint64 id, std::optional<int> ms, bool timedOut);

    Options m_options;
    LatencyDialer* m_dialer = nullptr;
    QQueue<LatencyTarget> m_queue;
    QHash<quint64, Attempt> m_attempts;
    QHash<QString, qint64> m_takenAt;  // when each target was last queued, platform clock ms
    QHash<QString, Latency> m_results;
    quint64 m_nextId = 0;
};
