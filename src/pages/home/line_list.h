#pragma once

#include <QAbstractScrollArea>
#include <QList>
#include <optional>

#include "connection/latency_probe.h"
#include "http/model/payload_records.h"

// The scrolling list of server lines in the line panel. Rows have a fixed height and only the
// visible ones are drawn, so opening, scrolling and picking cost the same for six lines or a
// thousand. Screen readers see one radio button per line (see line_list_accessible.h).
//
// Mouse: a tap picks the row; pulling the list down from its top past kPullThreshold asks for a
// refresh. Keyboard: Up/Down/Home/End/PageUp/PageDown move the current row and keep it in view,
// Enter and Space pick it, Up on the first row hands focus back to the control above.
class LineList : public QAbstractScrollArea {
    Q_OBJECT
  public:
    static constexpr int kPad = 4;             // above the first row and below the last
    static constexpr int kPullThreshold = 60;  // logical pixels of pull that ask for a refresh

    explicit LineList(QWidget* parent = nullptr);

    // Shows `lines`, marking the one with `selectedLid`. When only the selection changed nothing
    // else moves; otherwise the scroll offset stays and the current row follows its line.
    void setLines(const QList<Line>& lines, const std::optional<QString>& selectedLid);

    // Latency figures by LatencyTarget::key(). Not `shown`, the rows keep no room for them.
    void setLatencies(bool shown, const QHash<QString, Latency>& figures);
    bool latencyShown() const { return m_latencyShown; }
    std::optional<Latency> latency(int row) const;
    // The row's figure as the row shows it; empty when it has none.
    QString latencyText(int row) const;

    int rowCount() const { return int(m_lines.size()); }
    const Line& line(int row) const { return m_lines.at(row); }
    // The row of the selected line, or -1 when it is not listed.
    int selectedRow() const { return m_selected; }
    // Whether the row shows the selection mark (every row of the selected line's lid does).
    bool isSelected(int row) const;
    // The keyboard's row, or -1 before the list first had focus (or when it is empty).
    int currentRow() const { return m_current; }
    void setCurrentRow(int row);

    // A row's rectangle in viewport coordinates (it may lie outside the viewport).
    QRect rowRect(int row) const;
    // The row under a viewport point, or -1.
    int rowAt(const QPoint& point) const;
    void scrollToRow(int row);
    // What a tap on the row does: reports its line as chosen.
    void activateRow(int row);

    // How far the list is being pulled down right now (0 when not pulling).
    int pullDistance() const { return m_pull; }

  signals:
    void lineChosen(const QString& lid, const QString& name);
    void refreshRequested();
    void currentRowChanged(int row);

  protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    bool viewportEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void changeEvent(QEvent* event) override;

  private:
    int pullSpace() const;
    int contentTop() const;
    int rowsPerPage() const;
    void updateScrollRange();
    void setHover(int row);
    void hoverAt(const std::optional<QPoint>& point);
    void setPull(int distance);
    void repaintRow(int row);
    void announceFocus();
    void announceChecked(int row);

    QList<Line> m_lines;
    bool m_latencyShown = false;
    QHash<QString, Latency> m_latencies;
    std::optional<QString> m_selectedLid;
    int m_selected = -1;
    int m_current = -1;
    int m_hover = -1;
    int m_pressed = -1;
    bool m_pressedInside = false;     // the pointer is still over the pressed row
    std::optional<QPoint> m_pointer;  // last pointer position over the viewport
    // Pull gesture: where the press started (global y), and whether it became a pull.
    std::optional<int> m_pressY;
    bool m_pulling = false;
    int m_pull = 0;
};
