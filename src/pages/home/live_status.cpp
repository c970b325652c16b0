#include "pages/home/live_status.h"

#include <QEvent>
#include <QPainter>
#include <QTimer>

#include "l10n/s.h"
#include "ui/icons.h"
#include "ui/theme.h"

namespace {

constexpr int kLineGap = 4;
// The tick lands just past the next whole second of the connection, so the time never shows
// the same second twice.
constexpr int kTickMarginMs = 5;
const QString kSeparator = QStringLiteral(" \u00B7 ");

QFont timeFont() {
    const Theme theme = customDarkTheme();
    return theme.font({theme.textTheme.subtitle1.pixelSize, QFont::Medium});
}

QFont ratesFont() {
    const Theme theme = customDarkTheme();
    return theme.font(theme.textTheme.bodyText2);
}

QString rateText(const std::optional<qint64>& perSecond) {
    return perSecond ? LiveStatus::formatBytes(*perSecond) + QStringLiteral("/s")
                     : QStringLiteral("\u2013");
}

// Text laid out with every digit in a cell as wide as the widest digit, so that a changing
// number does not make the line shift from one second to the next.
class Tabular {
  public:
    explicit Tabular(const QFont& font) : m_fm(font) {
        for (char c = '0'; c <= '9'; ++c)
            m_digit = std::max(m_digit, m_fm.horizontalAdvance(QChar(c)));
    }
    qreal width(const QString& text) const {
        qreal w = 0;
        for (const QChar c : text) w += c.isDigit() ? m_digit : m_fm.horizontalAdvance(c);
        return w;
    }
    // Draws from `x` on `baseline`; gives the x after the text.
    qreal draw(QPainter& p, qreal x, qreal baseline, const QString& text) const {
        for (const QChar c : text) {
            const qreal advance = m_fm.horizontalAdvance(c);
            const qreal cell = c.isDigit() ? m_digit : advance;
            p.drawText(QPointF(x + (cell - advance) / 2, baseline), QString(c));
            x += cell;
        }
        return x;
    }
    const QFontMetricsF& metrics() const { return m_fm; }

  private:
    QFontMetricsF m_fm;
    qreal m_digit = 0;
};

}  // namespace

LiveStatus::LiveStatus(QWidget* parent) : QWidget(parent), m_timer(new QTimer(this)) {
    setObjectName(QStringLiteral("liveStatus"));
    setAttribute(Qt::WA_NoSystemBackground);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    m_timer->setSingleShot(true);
    m_timer->setTimerType(Qt::PreciseTimer);
    connect(m_timer, &QTimer::timeout, this, [this] {
        refreshNow();
        scheduleNext();
    });
}

QSize LiveStatus::sizeHint() const {
    // Always as tall as with both lines, so the page does not move when a connection starts.
    const int h = QFontMetrics(timeFont()).height() + kLineGap + QFontMetrics(ratesFont()).height();
    return {360, h};
}

void LiveStatus::setConnectedSince(std::optional<qint64> sinceMs) {
    if (sinceMs == m_since) return;
    m_since = sinceMs;
    // A new connection is a new session; its core counts from zero.
    m_meter.reset();
    ++m_generation;
    m_timer->stop();
    updateRunning();
    retranslate();
    update();
}

bool LiveStatus::isTicking() const {
    return m_timer->isActive();
}

bool LiveStatus::event(QEvent* e) {
    // Minimising a window sends its widgets spontaneous hide events, but restoring it may send
    // show events before the window's state has changed back (and some platforms send one while
    // it is still minimised); so both the events and the window's state count.
    if (e->type() == QEvent::Show || e->type() == QEvent::Hide) {
        m_onScreen = e->type() == QEvent::Show;
        // The window it sits in now: a page may have moved to another since the last show.
        if (window() != m_window) {
            if (m_window) m_window->removeEventFilter(this);
            m_window = window();
            if (m_window != this) m_window->installEventFilter(this);
        }
        updateRunning();
    }
    return QWidget::event(e);
}

bool LiveStatus::eventFilter(QObject* watched, QEvent* e) {
    if (watched == m_window && e->type() == QEvent::WindowStateChange) updateRunning();
    return false;
}

void LiveStatus::updateRunning() {
    const bool run = m_since && m_onScreen && !(m_window && m_window->isMinimized());
    if (run == isTicking()) return;
    if (!run) {
        m_timer->stop();
        ++m_generation;
        return;
    }
    // The readings stopped for a while: a rate across the gap is no current rate.
    m_meter.interrupt();
    refreshNow();
    scheduleNext();
}

void LiveStatus::scheduleNext() {
    if (!m_since) return;
    const qint64 elapsed = std::max<qint64>(0, TrafficClock::nowMs() - *m_since);
    m_timer->start(int(1000 - elapsed % 1000) + kTickMarginMs);
}

void LiveStatus::refreshNow() {
    update();
    retranslate();
    if (!m_since || !m_query) return;
    const quint64 generation = m_generation;
    m_query([this, generation](std::optional<TrafficCounters> counters) {
        if (generation != m_generation) return;
        m_meter.add(TrafficClock::nowMs(), counters);
        retranslate();
        update();
    });
}

QString LiveStatus::timeText() const {
    return m_since ? formatElapsed(TrafficClock::nowMs() - *m_since) : QString();
}

QString LiveStatus::ratesText() const {
    if (!m_since || !m_meter.live()) return {};
    const TrafficCounters& t = m_meter.totals();
    const auto& rate = m_meter.rate();
    return QStringLiteral("\u2193 ") + rateText(rate ? std::optional(rate->down) : std::nullopt) +
           kSeparator + formatBytes(t.down) + QStringLiteral("   \u2191 ") +
           rateText(rate ? std::optional(rate->up) : std::nullopt) + kSeparator + formatBytes(t.up);
}

void LiveStatus::retranslate() {
    // Words for screen readers and the tool tip; the line itself shows arrows.
    QString text;
    if (m_since) {
        text = S().live_connected_time().arg(timeText());
        if (m_meter.live()) {
            const auto& rate = m_meter.rate();
            const TrafficCounters& t = m_meter.totals();
            text +=
                QLatin1Char('\n') +
                S().live_download().arg(rateText(rate ? std::optional(rate->down) : std::nullopt),
                                        formatBytes(t.down)) +
                QLatin1Char('\n') +
                S().live_upload().arg(rateText(rate ? std::optional(rate->up) : std::nullopt),
                                      formatBytes(t.up));
        }
    }
    setAccessibleName(text);
    setToolTip(text);
}

QString LiveStatus::formatElapsed(qint64 ms) {
    const qint64 s = std::max<qint64>(0, ms) / 1000;
    return QStringLiteral("%1:%2:%3")
        .arg(s / 3600, 2, 10, QLatin1Char('0'))
        .arg(s / 60 % 60, 2, 10, QLatin1Char('0'))
        .arg(s % 60, 2, 10, QLatin1Char('0'));
}

QString LiveStatus::formatBytes(qint64 bytes) {
    if (bytes < 1024) return QStringLiteral("%1 B").arg(std::max<qint64>(0, bytes));
    if (bytes < 1024 * 1024) return QStringLiteral("%1 KB").arg(bytes / 1024);
    static const char* const units[] = {"MB", "GB", "TB", "PB", "EB"};
    double v = double(bytes) / (1024.0 * 1024.0);
    int unit = 0;
    // 1023.96 MB would print as "1024.0 MB"; such a value is already the next unit's 1.0.
    while (v >= 1023.95 && unit < 4) {
        v /= 1024.0;
        ++unit;
    }
    return QStringLiteral("%1 %2").arg(v, 0, 'f', 1).arg(QLatin1String(units[unit]));
}

void LiveStatus::paintEvent(QPaintEvent*) {
    if (!m_since) return;
    QPainter p(this);
    p.setRenderHint(QPainter::TextAntialiasing);
    const Theme theme = customDarkTheme();
    const QFont time = timeFont();
    p.setFont(time);
    p.setPen(theme.text);
    const Tabular timeLayout(time);
    const QString timeLine = timeText();
    const QFontMetricsF& tm = timeLayout.metrics();
    timeLayout.draw(p, width() / 2.0 - timeLayout.width(timeLine) / 2, tm.ascent(), timeLine);
    if (!m_meter.live()) return;

    // Two groups, an arrow and "rate · total" each, centred together.
    const QFont rates = ratesFont();
    p.setFont(rates);
    const Tabular layout(rates);
    const QFontMetricsF& fm = layout.metrics();
    const qreal icon = fm.height() * 0.8;
    const TrafficCounters& totals = m_meter.totals();
    const auto& rate = m_meter.rate();
    const QString down = rateText(rate ? std::optional(rate->down) : std::nullopt) + kSeparator +
                         formatBytes(totals.down);
    const QString up = rateText(rate ? std::optional(rate->up) : std::nullopt) + kSeparator +
                       formatBytes(totals.up);
    const qreal gap = fm.height() * 1.5;
    const qreal iconGap = fm.height() * 0.2;
    const qreal total = 2 * (icon + iconGap) + layout.width(down) + gap + layout.width(up);
    const qreal top = tm.height() + kLineGap;
    const qreal baseline = top + fm.ascent();
    // The arrows sit on the middle of the digits' height.
    const qreal iconTop = baseline - fm.capHeight() / 2 - icon / 2;
    QColor dim = theme.text;
    dim.setAlphaF(0.8);
    p.setPen(dim);
    qreal x = width() / 2.0 - total / 2;
    for (const auto& [kind, text] :
         {std::pair{Icons::Home::Download, down}, std::pair{Icons::Home::Upload, up}}) {
        Icons::paint(p, kind, QRectF(x, iconTop, icon, icon), dim);
        x = layout.draw(p, x + icon + iconGap, baseline, text) + gap;
    }
}
