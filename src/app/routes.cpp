#include "app/routes.h"

#include "app/my_app.h"
#include "pages/about/about.h"
#include "pages/account/account.h"
#include "pages/change_password/change_password.h"
#include "pages/devices/devices.h"
#include "pages/home/home.h"
#include "pages/log/log_page.h"
#include "pages/reset_password/reset_password.h"
#include "pages/setting/setting.h"
#include "pages/sign_in/sign_in.h"
#include "pages/sign_up/sign_up.h"

namespace {

template <typename P>
RouteItem route(const char* path) {
    // Each call makes a new page that the caller must take over; the table keeps no pointer to it.
    return {QString::fromLatin1(path), [](QWidget*) -> Page* { return new P; }};
}

// A home page of its own still connects through the run's one controller.
RouteItem homeRoute() {
    return {QStringLiteral("/home"), [](QWidget*) -> Page* {
                MyApp* app = MyApp::instance();
                return app && app->connection() ? new Home(*app->connection()) : nullptr;
            }};
}

}  // namespace

const QList<RouteItem>& routes() {
    // Renewal is reached only through the sidebar, so it has no name here.
    static const QList<RouteItem> table = {
        homeRoute(),
        route<Account>("/account"),
        route<SignIn>("/sign_in"),
        route<SignUp>("/sign_up"),
        route<ChangePassword>("/change_password"),
        route<ResetPassword>("/reset_password"),
        route<Setting>("/setting"),
        route<Devices>("/devices"),
        route<About>("/about"),
        route<LogPage>("/log"),
    };
    return table;
}

const RouteItem* findRoute(const QString& path) {
    for (const RouteItem& item : routes()) {
        // Matching is exact and case-sensitive, including the leading slash.
        if (item.path == path) return &item;
    }
    return nullptr;
}
