#include "pages/sign_in/sign_in.h"

#include "l10n/s.h"

SignIn::SignIn(QWidget* parent) : Page([] { return S().Sign_in(); }, parent) {
    setObjectName(QStringLiteral("SignIn"));
}
