#pragma once

#include "app/page.h"

// The account screen: for now only its frame and title.
class Account : public Page {
    Q_OBJECT
  public:
    explicit Account(QWidget* parent = nullptr);
};
