#pragma once

#include <QPointer>
#include <QWidget>
#include <functional>
#include <optional>

#include "connection/traffic_meter.h"

class QTimer;

// Under the connect control while Connected: the time since Connected and, when the core's
// counters can be read, the download and upload rate with the session's totals. It ticks once
// a second only while it is on screen and Connected: hidden, minimised or not Connected, no
// timer runs and nothing is asked.
class LiveStatus : public QWidget {
    Q_OBJECT
  public:
    // Asks for the core's counters once; `done` follows once, perhaps at once, perhaps never
    // (a question still open).
    using Query = std::function<void(std::function<void(std::optional<TrafficCounters>)> done)>;

    explicit LiveStatus(QWidget* parent = nullptr);

    // Connected since `sinceMs` on TrafficClock; none: not Connected (nothing shown).
    void setConnectedSince(std::optional<qint64> sinceMs);
    void setQuery(Query query) { m_query = std::move(query); }
    // Reads the counters and redraws now, as each tick does.
    void refreshNow();

    // The words of the status in the current language (its accessible name and tool tip).
    void retranslate();

    bool isTicking() const;
    // What it shows: the time, and the rates line (empty while the counters cannot be read).
    QString timeText() const;
    QString ratesText() const;
    const TrafficMeter& meter() const { return m_meter; }

    // "00:12:34"; hours grow past 99.
    static QString formatElapsed(qint64 ms);
    // "512 B", "80 KB", "35.4 MB", "1.2 GB" (units of 1024).
    static QString formatBytes(qint64 bytes);

    QSize sizeHint() const override;

  protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

  private:
    void updateRunning();
    void scheduleNext();

    QTimer* m_timer;
    Query m_query;
    TrafficMeter m_meter;
    std::optional<qint64> m_since;
    bool m_onScreen = false;     // from its show and hide events, the window system's included
    QPointer<QWidget> m_window;  // whose state changes it watches
    quint64 m_generation = 0;    // answers of a question asked before the last stop are dropped
};
