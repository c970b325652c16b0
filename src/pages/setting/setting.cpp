#include "pages/setting/setting.h"

#include "l10n/s.h"

Setting::Setting(QWidget* parent) : Page([] { return S().Setting(); }, parent) {
    setObjectName(QStringLiteral("Setting"));
}
