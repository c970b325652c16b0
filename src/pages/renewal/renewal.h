#pragma once

#include "app/page.h"

// The renewal screen: for now only its frame and title. Reached only through the sidebar.
class Renewal : public Page {
    Q_OBJECT
  public:
    explicit Renewal(QWidget* parent = nullptr);
};
