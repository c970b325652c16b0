#include <QApplication>
#include <QLabel>
#include <cstdio>

#include "config/deployment.h"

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

    QLabel label(QStringLiteral("Vantiro VPN"));
    label.show();
    return app.exec();
}
