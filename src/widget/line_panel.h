#pragma once

#include <QList>
#include <QPixmap>
#include <QPointer>
#include <QWidget>
#include <optional>

#include "http/model/payload_records.h"

class LineRow;
class QLabel;
class QPropertyAnimation;
class QScrollArea;
class QToolButton;
class QVBoxLayout;

// The side panel with the server lines. It slides in over its parent from the end side (the
// right in left-to-right languages) with a scrim over the rest. It shows what it is given and
// reports what the user asks for; the owner decides what happens.
class LinePanel : public QWidget {
    Q_OBJECT
  public:
    static constexpr int kWidth = 350;
    static constexpr int kPullThreshold = 60;  // logical pixels of pull that ask for a refresh
    static constexpr int kSlideMs = 220;

    explicit LinePanel(QWidget* parent);
    ~LinePanel() override;

    void setLines(const QList<Line>& lines, const std::optional<QString>& selectedLid);
    QList<LineRow*> rows() const { return m_rows; }

    void open();
    void close();
    bool isOpen() const { return m_open; }
    // Follows the parent's size; the owner calls it from its resize handler.
    void relayout();

    QToolButton* refreshButton() const { return m_refresh; }
    QScrollArea* list() const { return m_scroll; }
    // How far the list is being pulled down right now (0 when not pulling).
    int pullDistance() const { return m_pull; }

  signals:
    void lineChosen(const QString& lid, const QString& name);
    void refreshRequested();
    void closeRequested();
    void openChanged(bool open);

  protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void changeEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    // While open, Tab and the arrow keys cycle through the refresh button and the rows.
    bool focusNextPrevChild(bool next) override;

  private:
    void retranslate();
    QRect openGeometry() const;
    QRect closedGeometry() const;
    void setPull(int distance);
    bool atTop() const;

    QLabel* m_title = nullptr;
    QToolButton* m_refresh = nullptr;
    QScrollArea* m_scroll = nullptr;
    QWidget* m_listBody = nullptr;
    QVBoxLayout* m_listLayout = nullptr;
    QWidget* m_pullIndicator = nullptr;
    QWidget* m_scrim = nullptr;
    QPropertyAnimation* m_slide = nullptr;
    QList<LineRow*> m_rows;
    QPixmap m_background;
    bool m_open = false;
    // Pull gesture: where the press started (global y), and whether it became a pull.
    std::optional<int> m_pressY;
    bool m_pulling = false;
    int m_pull = 0;
};
