#pragma once

#include <QAbstractButton>

// One tappable row naming the selected line: a location pin, the text and a forward arrow.
// Its accessible name is the text it shows.
class LineSelector : public QAbstractButton {
    Q_OBJECT
  public:
    explicit LineSelector(QWidget* parent = nullptr);

    void setLineText(const QString& text);
    QSize sizeHint() const override;

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
};
