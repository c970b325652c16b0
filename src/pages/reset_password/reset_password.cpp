#include "pages/reset_password/reset_password.h"

#include "l10n/s.h"

ResetPassword::ResetPassword(QWidget* parent) : Page([] { return S().reset_password(); }, parent) {
    setObjectName(QStringLiteral("ResetPassword"));
}
