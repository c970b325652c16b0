#include <QApplication>
#include <cstdio>

#include "app/my_app.h"
#include "app/theme.h"
#include "config/deployment.h"
#include "l10n/current_locale.h"

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("Vantiro"));
    QCoreApplication::setApplicationName(QStringLiteral("vantiro"));

    QString why;
    const auto deployment = Deployment::loadInstalled(&why);
    if (!deployment) {
        std::fprintf(stderr, "vantiro: deployment settings unusable: %s\n", qPrintable(why));
        return 2;
    }
    Deployment::setCurrent(*deployment);

    // English (United States) until start-up applies the stored or detected language.
    CurrentLocale locale;
    applyTheme(app);

    MyApp root(&locale);
    root.resize(1000, 760);
    root.show();
    return app.exec();
}
