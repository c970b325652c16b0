#include "pages/sign_up/sign_up.h"

#include "l10n/s.h"

SignUp::SignUp(QWidget* parent) : Page([] { return S().Sign_up(); }, parent) {
    setObjectName(QStringLiteral("SignUp"));
}
