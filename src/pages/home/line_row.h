#pragma once

#include <QColor>
#include <QFont>

#include "connection/latency_probe.h"
#include "http/model/payload_records.h"

class QPainter;
class QRect;

// How one server line of the line panel is drawn: flag and name at the leading side; type
// badge, latency, signal icon and the selection mark at the trailing side. Rows are not widgets:
// the list paints the visible ones with this, so a long list costs what is on screen.
class LineRow {
  public:
    static constexpr int kHeight = 52;

    // The veil over a row: none, hovered or keyboard-current, or pressed.
    enum class Look { Rest, Lit, Pressed };

    // The badge for a line type: the `d` text for 1, the `e` text for 2 and 3, none otherwise
    // (also for a type the server should not send).
    static QString badgeText(std::optional<qint64> type);

    // Latency up to kGoodMs is drawn in the full bars' green, up to kFairMs in amber, slower
    // and no answer in the weak bar's red.
    static constexpr int kGoodMs = 150;
    static constexpr int kFairMs = 300;
    static QString latencyText(const Latency& latency);
    static QColor latencyColor(const Latency& latency);

    // Fonts and colours are looked up once per paint, not once per row. With `latencyColumn`
    // every row keeps room for a figure, so that names do not move as figures come in.
    explicit LineRow(Qt::LayoutDirection direction, qreal devicePixelRatio,
                     bool latencyColumn = false);

    // Draws `line` into `box`, mirrored when the direction is right to left; `latency` shows
    // in the latency column, when there is one.
    void paint(QPainter& p, const QRect& box, const Line& line, bool selected, Look look,
               const std::optional<Latency>& latency = std::nullopt) const;
    int latencyColumnWidth() const { return m_latencyWidth; }

  private:
    Qt::LayoutDirection m_direction;
    qreal m_dpr;
    QFont m_nameFont;
    QFont m_dedicatedFont;
    QFont m_enterpriseFont;
    QFont m_latencyFont;
    QColor m_text;
    int m_latencyWidth = 0;
};
