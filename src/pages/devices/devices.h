#pragma once

#include <QFrame>
#include <QList>

#include "http/model/payload_records.h"
#include "ui/page.h"

class DevicesState;
class QLabel;
class QToolButton;
class QVBoxLayout;

// One bound device: its platform icon, its name and the button that unbinds it.
class DeviceEntry : public QFrame {
    Q_OBJECT
  public:
    DeviceEntry(const Device& device, QWidget* parent = nullptr);

    // The icon set file for a device platform; empty for platforms without one.
    static QString iconFor(const QString& os);

    bool hasIcon() const { return m_icon != nullptr; }
    QLabel* nameLabel() const { return m_name; }
    QToolButton* deleteButton() const { return m_delete; }
    void retranslate();

  signals:
    void deleteRequested(const QString& did);

  private:
    QLabel* m_icon = nullptr;
    QLabel* m_name = nullptr;
    QToolButton* m_delete = nullptr;
};

// The devices screen: the devices bound to the account, each with a delete button.
class Devices : public Page {
    Q_OBJECT
  public:
    // Builds its own state when none is given; a given state is not owned.
    explicit Devices(QWidget* parent = nullptr, DevicesState* state = nullptr);

    DevicesState* state() const { return m_state; }
    const QList<DeviceEntry*>& entries() const { return m_entries; }

  protected:
    void retranslate() override;

  private:
    void redraw();

    DevicesState* m_state = nullptr;
    QVBoxLayout* m_column = nullptr;
    QList<DeviceEntry*> m_entries;
    QList<Device> m_shown;
};
