#pragma once

#include "app/page.h"

// The settings screen: for now only its frame and title.
class Setting : public Page {
    Q_OBJECT
  public:
    explicit Setting(QWidget* parent = nullptr);
};
