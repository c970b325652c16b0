#include "pages/about/about.h"

#include "l10n/s.h"

About::About(QWidget* parent) : Page([] { return S().About(); }, parent) {
    setObjectName(QStringLiteral("About"));
}
