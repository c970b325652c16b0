#pragma once

#include "app/page.h"

// The password reset screen: for now only its frame and title.
class ResetPassword : public Page {
    Q_OBJECT
  public:
    explicit ResetPassword(QWidget* parent = nullptr);
};
