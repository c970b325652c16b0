#pragma once

#include "app/page.h"

// The devices screen: for now only its frame and title.
class Devices : public Page {
    Q_OBJECT
  public:
    explicit Devices(QWidget* parent = nullptr);
};
