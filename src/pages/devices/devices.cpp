#include "pages/devices/devices.h"

#include "l10n/s.h"

Devices::Devices(QWidget* parent) : Page([] { return S().Devices(); }, parent) {
    setObjectName(QStringLiteral("Devices"));
}
