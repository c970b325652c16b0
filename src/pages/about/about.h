#pragma once

#include "app/page.h"

// The about screen: for now only its frame and title.
class About : public Page {
    Q_OBJECT
  public:
    explicit About(QWidget* parent = nullptr);
};
