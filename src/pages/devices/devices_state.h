#pragma once

#include <QList>

#include "http/model/payload_records.h"
#include "pages/signed_in/signed_in_state.h"

// The devices screen's data: the devices bound to the signed-in account, cached in the
// preferences store, and unbinding one of them.
class DevicesState : public SignedInState {
    Q_OBJECT
  public:
    // Runs initDevices(); every sign-in runs it again.
    explicit DevicesState(QObject* parent = nullptr);

    const QList<Device>& devices() const { return m_devices; }

    // Shows the stored list, then (signed in only) the server's when its text differs.
    void initDevices();
    // Unbinds the device; on success reloads the list.
    void deleteDevices(const QString& did);

  protected:
    void refresh() override { initDevices(); }
    void forget() override { m_devices.clear(); }

  private:
    QList<Device> m_devices;
};
