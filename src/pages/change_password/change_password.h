#pragma once

#include "app/page.h"

// The password change screen: for now only its frame and title.
class ChangePassword : public Page {
    Q_OBJECT
  public:
    explicit ChangePassword(QWidget* parent = nullptr);
};
