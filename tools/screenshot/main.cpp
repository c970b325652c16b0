// vantiro-screenshot: renders the root view, optionally with a route page pushed over it, in a
// chosen locale and state, and writes it to a PNG without a display.
#include <QApplication>
#include <QCommandLineParser>
#include <QEventLoop>
#include <QRegularExpression>
#include <QTimer>
#include <cstdio>

#include "app/my_app.h"
#include "app/navigator.h"
#include "app/routes.h"
#include "app/theme.h"
#include "config/deployment.h"
#include "l10n/current_locale.h"
#include "pages/base/base.h"
#include "util/feedback.h"
#include "widget/collapsible_sidebar/collapsible_item_widget.h"
#include "widget/collapsible_sidebar/collapsible_sidebar.h"
#include "widget/collapsible_sidebar/collapsible_sidebar_state.h"

namespace {

int fail(const QString& message) {
    std::fprintf(stderr, "vantiro-screenshot: %s\n", qPrintable(message));
    return 2;
}

std::optional<LocaleId> parseLocale(const QString& text) {
    static const QRegularExpression re(QStringLiteral("^([a-z]{2})(?:[_-]([A-Za-z]{2}))?$"));
    const auto m = re.match(text);
    if (!m.hasMatch()) return std::nullopt;
    return LocaleId{m.captured(1), m.captured(2).toUpper()};
}

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("Vantiro"));
    QCoreApplication::setApplicationName(QStringLiteral("vantiro-screenshot"));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Renders a Vantiro screen to a PNG file."));
    parser.addHelpOption();
    QStringList routeNames;
    for (const RouteItem& r : routes()) routeNames << r.path;
    parser.addOptions({
        {QStringLiteral("route"),
         QStringLiteral("Route to push over the home view: %1.").arg(routeNames.join(", ")),
         QStringLiteral("path")},
        {QStringLiteral("locale"), QStringLiteral("Requested locale, e.g. en_US, zh_CN, ko_KR."),
         QStringLiteral("name"), QStringLiteral("en_US")},
        {QStringLiteral("size"), QStringLiteral("Window size WxH."), QStringLiteral("size"),
         QStringLiteral("1000x760")},
        {QStringLiteral("out"), QStringLiteral("PNG file to write."), QStringLiteral("file")},
        {QStringLiteral("snack"), QStringLiteral("Show this snack-bar message."),
         QStringLiteral("text")},
        {QStringLiteral("loading"), QStringLiteral("Show the loading overlay.")},
        {QStringLiteral("frame"),
         QStringLiteral("Use the main window frame as the home view (start-up work is not run).")},
        {QStringLiteral("expanded"), QStringLiteral("With --frame: widen the sidebar fully.")},
        {QStringLiteral("page"), QStringLiteral("With --frame: select sidebar entry 0-5."),
         QStringLiteral("index"), QStringLiteral("0")},
    });
    parser.process(app);

    if (!parser.isSet(QStringLiteral("out"))) return fail(QStringLiteral("--out is required"));
    const auto locale = parseLocale(parser.value(QStringLiteral("locale")));
    if (!locale) return fail(QStringLiteral("bad --locale"));
    static const QRegularExpression sizeRe(QStringLiteral("^(\\d+)x(\\d+)$"));
    const auto sizeMatch = sizeRe.match(parser.value(QStringLiteral("size")));
    if (!sizeMatch.hasMatch()) return fail(QStringLiteral("bad --size, expected WxH"));
    const QSize size(sizeMatch.captured(1).toInt(), sizeMatch.captured(2).toInt());

    // Texts that mention the website need the deployment; without one they use a stand-in.
    QString why;
    if (const auto deployment = Deployment::loadInstalled(&why)) {
        Deployment::setCurrent(*deployment);
    }

    CurrentLocale holder;
    applyTheme(app);
    const bool frame = parser.isSet(QStringLiteral("frame"));
    if (frame) {
        MyApp::setHomeFactory([] {
            Base::Options options;
            options.runInit = false;  // no core files, no system proxy, no network at start
            return new Base(options);
        });
    }
    MyApp root(&holder);
    holder.setLocale(*locale);
    root.resize(size);
    root.show();

    if (parser.isSet(QStringLiteral("route"))) {
        const QString route = parser.value(QStringLiteral("route"));
        if (!MyApp::navigator()->push(route)) return fail(QStringLiteral("no route ") + route);
    }
    if (auto* base = qobject_cast<Base*>(root.homeView())) {
        const int page = parser.value(QStringLiteral("page")).toInt();
        if (page < 0 || page >= Base::PAGE_COUNT) return fail(QStringLiteral("bad --page"));
        if (page > 0) base->sidebar()->rows().at(page)->tap();
        if (parser.isSet(QStringLiteral("expanded"))) {
            CollapsibleSidebarState* state = base->sidebar()->state();
            state->dragStart();
            state->dragUpdate(1000);
            state->dragEnd();
        }
        // Let the selection box finish its slide.
        QEventLoop settle;
        QTimer::singleShot(700, &settle, &QEventLoop::quit);
        settle.exec();
    }
    Feedback& feedback = Feedback::instance();
    if (parser.isSet(QStringLiteral("snack"))) {
        feedback.setSnackDuration(60 * 60 * 1000);
        feedback.snack(parser.value(QStringLiteral("snack")));
    }
    if (parser.isSet(QStringLiteral("loading"))) feedback.showLoading();

    for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
    const QString out = parser.value(QStringLiteral("out"));
    if (!root.grab().save(out, "PNG")) return fail(QStringLiteral("cannot write ") + out);
    return 0;
}
