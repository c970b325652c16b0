#pragma once

#include <QColor>
#include <QFont>

#include "http/model/payload_records.h"

class QPainter;
class QRect;

// How one server line of the line panel is drawn: flag and name at the leading side; type
// badge, signal icon and the selection mark at the trailing side. Rows are not widgets: the
// list paints the visible ones with this, so a long list costs what is on screen.
class LineRow {
  public:
    static constexpr int kHeight = 52;

    // The veil over a row: none, hovered or keyboard-current, or pressed.
    enum class Look { Rest, Lit, Pressed };

    // The badge for a line type: the `d` text for 1, the `e` text for 2 and 3, none otherwise
    // (also for a type the server should not send).
    static QString badgeText(std::optional<qint64> type);

    // Fonts and colours are looked up once per paint, not once per row.
    explicit LineRow(Qt::LayoutDirection direction, qreal devicePixelRatio);

    // Draws `line` into `box`, mirrored when the direction is right to left.
    void paint(QPainter& p, const QRect& box, const Line& line, bool selected, Look look) const;

  private:
    Qt::LayoutDirection m_direction;
    qreal m_dpr;
    QFont m_nameFont;
    QFont m_dedicatedFont;
    QFont m_enterpriseFont;
    QColor m_text;
};
