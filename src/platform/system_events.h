#pragma once

#include <QObject>

// What the system tells about itself that can leave a running connection carrying nothing: a
// wake from sleep and a change of network. One implementation per OS; where the system is not
// watched (yet), nothing is ever emitted.
class SystemEvents : public QObject {
    Q_OBJECT
  public:
    using QObject::QObject;

  signals:
    // The system has woken from sleep.
    void resumed();
    // The network has come up, or changed while up; going down is not reported (a check then
    // could only fail).
    void networkChanged();
};
