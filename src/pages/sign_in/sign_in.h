#pragma once

#include "app/page.h"

// The sign-in screen: for now only its frame and title.
class SignIn : public Page {
    Q_OBJECT
  public:
    explicit SignIn(QWidget* parent = nullptr);
};
