#pragma once

#include <QAbstractButton>
#include <QList>
#include <QPointer>
#include <QWidget>

#include "http/model/payload_records.h"

// One plan as a square tile: the amount above the length, on the selected or the default
// picture. Checkable so that assistive technology hears which plan is selected; a tap asks the
// state to select it rather than toggling.
class PlanTile : public QAbstractButton {
    Q_OBJECT
  public:
    explicit PlanTile(QWidget* parent = nullptr);

    void setPlan(const Plan& plan);
    QString amountText() const { return m_amount; }
    QString lifetimeText() const { return m_lifetime; }

    QSize sizeHint() const override { return size(); }

  protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void nextCheckState() override {}

  private:
    QString m_amount;
    QString m_lifetime;
};

// The tiles in list order, flowing left to right and wrapping: squares of a fifth of the
// window's width, no gap within a row, 15 px between rows. Follows the window's size.
class PlanTileFlow : public QWidget {
    Q_OBJECT
  public:
    static constexpr int kRowGap = 15;

    explicit PlanTileFlow(QWidget* parent = nullptr);

    // Rebuilds the tiles only when their number changes; texts and marks are always refreshed.
    void setPlans(const QList<Plan>& plans);
    const QList<PlanTile*>& tiles() const { return m_tiles; }
    int tileSide() const;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

  signals:
    void tapped(int position);

  protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void relayout();
    int columnsFor(int width) const;

    QList<PlanTile*> m_tiles;
    QPointer<QWidget> m_watchedWindow;
};
