#include <QApplication>
#include <cstdio>

#include "app/my_app.h"
#include "app/shell/base.h"
#include "app/shell/login_start.h"
#include "app/shell/quit_signals.h"
#include "app/shell/single_instance.h"
#include "config/deployment.h"
#include "connection/connection_controller.h"
#include "connection/tunnel_helper_client.h"
#include "init/update_check.h"
#include "l10n/current_locale.h"
#include "ui/theme.h"

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("Vantiro"));
    QCoreApplication::setApplicationName(QStringLiteral("vantiro"));
    // The desktop entry's id: Wayland compositors and docks find the window's icon by it.
    QGuiApplication::setDesktopFileName(QStringLiteral("com.vantiro.Vantiro"));
    // The frame decides when closing the window ends the program.
    QApplication::setQuitOnLastWindowClosed(false);

    // Read before anything else, so that an unknown argument is named even by a second start.
    const bool minimized = LoginStart::minimizedRequested(QCoreApplication::arguments());

    // A second start brings the running window to the front and goes; one at login
    // (--minimized) just goes.
    SingleInstance instance;
    if (!instance.claim(2000, !minimized)) return 0;

    QString why;
    const auto deployment = Deployment::loadInstalled(&why);
    if (!deployment) {
        std::fprintf(stderr, "vantiro: deployment settings unusable: %s\n", qPrintable(why));
        return 2;
    }
    Deployment::setCurrent(*deployment);

    QuitSignals quitSignals;
    quitSignals.install();

    // English (United States) until start-up applies the stored or detected language.
    CurrentLocale locale;
    applyTheme(app);

    // The run's one connection controller, for the frame and its home page; it outlives both.
    ConnectionController connection;
    // The tunnel helper's kill switch, on the system bus; without one it is simply not used.
    TunnelHelperClient tunnelHelper;
    connection.setTunnelHelper(&tunnelHelper);

    MyApp::setHomeFactory([&connection] {
        Base::Options options;
        options.checkUpdate = checkUpdateAtStart;
        return new Base(connection, options);
    });
    MyApp root(&locale, &connection);
    QObject::connect(&instance, &SingleInstance::activationRequested, &root, [&root] {
        if (auto* base = qobject_cast<Base*>(root.homeView())) base->showMainWindow();
    });
    root.resize(1000, 760);
    auto* base = qobject_cast<Base*>(root.homeView());
    if (minimized && base) {
        base->startMinimized();
    } else {
        root.show();
    }
    return app.exec();
}
