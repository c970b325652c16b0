#pragma once

#include "app/page.h"

// The sign-up screen: for now only its frame and title.
class SignUp : public Page {
    Q_OBJECT
  public:
    explicit SignUp(QWidget* parent = nullptr);
};
