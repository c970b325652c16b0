#pragma once

#include <QAbstractButton>

#include "http/model/payload_records.h"

// One server line in the line panel: flag and name on the left; type badge, signal icon and
// the selection mark on the right. Painted in one piece; screen readers see a radio button named
// after the line, checked when it is the selected line, whose action picks it like a click.
// Enter and Space pick the focused row; the arrow keys move between rows.
class LineRow : public QAbstractButton {
    Q_OBJECT
  public:
    static constexpr int kHeight = 52;

    LineRow(const Line& line, bool selected, QWidget* parent = nullptr);

    const Line& line() const { return m_line; }
    bool isSelectedLine() const { return isChecked(); }

    // The badge for a line type: the `d` text for 1, the `e` text for 2 and 3, none otherwise
    // (also for a type the server should not send).
    static QString badgeText(std::optional<qint64> type);

    QSize sizeHint() const override;

  protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    // Tapping selects through the panel; the row's mark follows the state, not the click.
    void nextCheckState() override {}

  private:
    Line m_line;
};
