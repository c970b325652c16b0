// The client as main() builds it, plus one thing a test cannot do from outside: press connect.
// Usage: vantiro-client-harness DEPLOYMENT_JSON. Prints "status N" on every status change.
#include <QApplication>
#include <QFile>
#include <QTimer>
#include <cstdio>

#include "app/my_app.h"
#include "app/theme.h"
#include "config/deployment.h"
#include "l10n/current_locale.h"
#include "pages/base/base.h"
#include "pages/base/quit_signals.h"
#include "pages/home/home_state.h"

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("Vantiro"));
    QCoreApplication::setApplicationName(QStringLiteral("vantiro"));
    QApplication::setQuitOnLastWindowClosed(false);
    if (argc < 2) return 2;
    QFile file(QString::fromLocal8Bit(argv[1]));
    if (!file.open(QIODevice::ReadOnly)) return 2;
    QString why;
    const auto deployment = Deployment::fromJson(file.readAll(), &why);
    if (!deployment) return 2;
    Deployment::setCurrent(*deployment);

    QuitSignals quitSignals;
    quitSignals.install();
    CurrentLocale locale;
    applyTheme(app);
    MyApp::setHomeFactory([] { return new Base; });
    MyApp root(&locale);
    root.show();

    auto* base = qobject_cast<Base*>(root.homeView());
    if (!base) return 3;
    HomeState* home = base->homeState();
    QObject::connect(home, &HomeState::statusChanged, [](HomeState::Status s) {
        std::printf("status %d\n", int(s));
        std::fflush(stdout);
    });
    // After start-up has installed the core files.
    QTimer::singleShot(1500, home, [home] { home->startVPN(); });
    return app.exec();
}
