#pragma once

#include <QPushButton>

// The "Renewal" button: 301 x 40 with rounded corners over its own picture, which covers the
// box; a light veil shows hover, focus and the press.
class RenewalButton : public QPushButton {
    Q_OBJECT
  public:
    static constexpr int kWidth = 301;
    static constexpr int kHeight = 40;

    explicit RenewalButton(QWidget* parent = nullptr);

  protected:
    void paintEvent(QPaintEvent* event) override;
};
