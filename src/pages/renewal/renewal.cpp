#include "pages/renewal/renewal.h"

#include "l10n/s.h"

Renewal::Renewal(QWidget* parent) : Page([] { return S().Renewal(); }, parent) {
    setObjectName(QStringLiteral("Renewal"));
}
