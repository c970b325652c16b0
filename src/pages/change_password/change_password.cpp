#include "pages/change_password/change_password.h"

#include "l10n/s.h"

ChangePassword::ChangePassword(QWidget* parent)
    : Page([] { return S().Change_password(); }, parent) {
    setObjectName(QStringLiteral("ChangePassword"));
}
