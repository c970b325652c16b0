#pragma once

#include <QList>
#include <QObject>

#include "http/model/payload_records.h"

// The devices screen's data: the devices bound to the signed-in account, cached in the
// preferences store, and unbinding one of them.
class DevicesState : public QObject {
    Q_OBJECT
  public:
    // Runs initDevices(), then subscribes to sign-in and sign-out.
    explicit DevicesState(QObject* parent = nullptr);

    const QList<Device>& devices() const { return m_devices; }

    // Shows the stored list, then (signed in only) the server's when its text differs.
    void initDevices();
    // Unbinds the device; on success reloads the list.
    void deleteDevices(const QString& did);

  signals:
    void changed();
    // An exchange of this state ended, with an answer or a failure.
    void requestFinished();

  private:
    QList<Device> m_devices;
    quint64 m_session = 0;  // counts sign-outs, so answers asked for before one are dropped
};
