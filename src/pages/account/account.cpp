#include "pages/account/account.h"

#include "l10n/s.h"

Account::Account(QWidget* parent) : Page([] { return S().Account(); }, parent) {
    setObjectName(QStringLiteral("Account"));
}
