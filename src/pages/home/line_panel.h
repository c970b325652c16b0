#pragma once

#include <QList>
#include <QPixmap>
#include <QPointer>
#include <QWidget>
#include <optional>

#include "connection/latency_probe.h"
#include "http/model/payload_records.h"

class LineList;
class QLabel;
class QPropertyAnimation;
class QToolButton;

// The side panel with the server lines. It slides in over its parent from the end side (the
// right in left-to-right languages) with a scrim over the rest. It shows what it is given and
// reports what the user asks for; the owner decides what happens.
class LinePanel : public QWidget {
    Q_OBJECT
  public:
    static constexpr int kWidth = 350;
    static constexpr int kSlideMs = 220;

    explicit LinePanel(QWidget* parent);
    ~LinePanel() override;

    void setLines(const QList<Line>& lines, const std::optional<QString>& selectedLid);
    // See LineList::setLatencies.
    void setLatencies(bool shown, const QHash<QString, Latency>& figures);

    void open();
    void close();
    bool isOpen() const { return m_open; }
    // Follows the parent's size; the owner calls it from its resize handler.
    void relayout();

    QToolButton* refreshButton() const { return m_refresh; }
    LineList* list() const { return m_list; }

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
    // While open, Tab and the arrow keys go between the refresh button and the list.
    bool focusNextPrevChild(bool next) override;

  private:
    void retranslate();
    QRect openGeometry() const;
    QRect closedGeometry() const;

    QLabel* m_title = nullptr;
    QToolButton* m_refresh = nullptr;
    LineList* m_list = nullptr;
    QWidget* m_scrim = nullptr;
    QPropertyAnimation* m_slide = nullptr;
    QPixmap m_background;
    bool m_open = false;
};
