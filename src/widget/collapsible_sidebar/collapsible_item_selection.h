#pragma once

#include <QObject>
#include <QWidget>

class QVariantAnimation;

// Offset of the selection box: slides from the last target to a new one, and leaves a running
// slide alone when the same target is passed again.
class CollapsibleItemSelectionState : public QObject {
    Q_OBJECT
  public:
    explicit CollapsibleItemSelectionState(qreal targetOffset, QObject* parent = nullptr);
    ~CollapsibleItemSelectionState() override;

    // The first slide, from the top row to the initial target.
    void start();
    void setTargetOffset(qreal target);

    qreal offsetY() const { return offsetY_; }
    qreal oldOffsetY() const { return oldOffsetY_; }
    QVariantAnimation* controller() const { return controller_; }

  signals:
    void changed(qreal previousOffset);

  private:
    void run(qreal from, qreal to);

    QVariantAnimation* controller_;
    qreal offsetY_ = 0;
    qreal oldOffsetY_;
};

// The rounded box behind the selected row. It spans the whole entry list and paints the box at
// the current offset; it never takes mouse input.
class CollapsibleItemSelection : public QWidget {
    Q_OBJECT
  public:
    CollapsibleItemSelection(qreal targetOffset, QWidget* parent);

    CollapsibleItemSelectionState* state() const { return state_; }
    void setTargetOffset(qreal target) { state_->setTargetOffset(target); }
    // Width of the box: the entry list's width, which may be fractional mid-drag.
    void setBoxWidth(qreal width);

  protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;

  private:
    QRect boxRect(qreal offset) const;

    CollapsibleItemSelectionState* state_;
    qreal boxWidth_ = 0;
    bool started_ = false;
};
