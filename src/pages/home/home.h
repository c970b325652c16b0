#pragma once

#include "app/page.h"

// The home screen: for now only its frame and title.
class Home : public Page {
    Q_OBJECT
  public:
    explicit Home(QWidget* parent = nullptr);
};
