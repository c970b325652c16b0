#include "pages/home/home.h"

#include "l10n/s.h"

Home::Home(QWidget* parent) : Page([] { return S().Home(); }, parent) {
    setObjectName(QStringLiteral("Home"));
}
