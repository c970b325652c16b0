// vantiro-screenshot: renders the root view, optionally with a route page pushed over it, in a
// chosen locale and state, and writes it to a PNG without a display.
#include <QApplication>
#include <QCommandLineParser>
#include <QDateTime>
#include <QEventLoop>
#include <QHash>
#include <QRegularExpression>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTimer>
#include <cstdio>

#include "account_sample.h"
#include "app/my_app.h"
#include "app/routes.h"
#include "app/shell/authorization_alert.h"
#include "app/shell/base.h"
#include "app/shell/desktop_notices.h"
#include "base/debug_log.h"
#include "base/second_timer.h"
#include "config/deployment.h"
#include "config/pref_keys.h"
#include "config/preferences.h"
#include "connection/latency_probe.h"
#include "event/feedback.h"
#include "http/session.h"
#include "init/update_check.h"
#include "l10n/current_locale.h"
#include "package_info.h"
#include "pages/about/update_dialog.h"
#include "pages/change_password/change_password.h"
#include "pages/code_form/code_form_page.h"
#include "pages/code_form/code_form_state.h"
#include "pages/home/home.h"
#include "pages/home/line_list.h"
#include "pages/home/line_panel.h"
#include "pages/home/live_status.h"
#include "pages/renewal/method_icon_cache.h"
#include "pages/renewal/payment_method_dialog.h"
#include "pages/renewal/renewal.h"
#include "pages/renewal/renewal_button.h"
#include "pages/renewal/renewal_state.h"
#include "pages/setting/setting.h"
#include "platform/platform.h"
#include "reference_service.h"
#include "sample_lines.h"
#include "ui/navigator.h"
#include "ui/no_browser_dialog.h"
#include "ui/password_field.h"
#include "ui/theme.h"
#include "widget/collapsible_sidebar/collapsible_item_widget.h"
#include "widget/collapsible_sidebar/collapsible_sidebar.h"
#include "widget/collapsible_sidebar/collapsible_sidebar_state.h"

namespace {

// Returns the exit code as well as printing, so that main() can report and leave in one statement.
int fail(const QString& message) {
    std::fprintf(stderr, "vantiro-screenshot: %s\n", qPrintable(message));
    return 2;
}

// The region is optional and is put in upper case: "zh-cn" gives zh and CN, "en" gives en with an
// empty region. An upper-case language such as "EN" does not match and gives no locale.
std::optional<LocaleId> parseLocale(const QString& text) {
    static const QRegularExpression re(QStringLiteral("^([a-z]{2})(?:[_-]([A-Za-z]{2}))?$"));
    const auto m = re.match(text);
    if (!m.hasMatch()) return std::nullopt;
    return LocaleId{m.captured(1), m.captured(2).toUpper()};
}

// The home screen's controller held in a chosen status, with nothing connecting for real.
class StillHomeState : public HomeState {
  public:
    using HomeState::HomeState;
    // The three operations do nothing, so a click or a page's own logic cannot move the controller
    // out of the status set for the picture.
    void startVPN() override {}
    void stopVPN() override {}
    void restartVPN() override {}
    using HomeState::setConnectedSince;
    using HomeState::setStatus;
};

// Latency answers from the sample table, never from the network.
class StillLatencyDialer : public LatencyDialer {
  public:
    // Answers from the event loop and not inside the call, as a real dial would. The timer is
    // bound to the returned object, so deleting that object cancels the answer.
    QObject* dial(const QString& host, quint16, QObject* parent, Done done) override {
        auto* attempt = new QObject(parent);
        QTimer::singleShot(0, attempt,
                           [done = std::move(done), ms = sampleLatency(host)] { done(ms); });
        return attempt;
    }
};

// A countdown timer that only moves when told, so a shot shows a chosen second.
class StillTimer : public SecondTimer {
  public:
    using SecondTimer::SecondTimer;
    // Starting only sets the flag; no time passes until fire() is called.
    void start() override { m_active = true; }
    void stop() override { m_active = false; }
    bool isActive() const override { return m_active; }
    void fire() {
        // Cleared before the signal, so that a slot that starts the timer again for the next
        // second leaves it active.
        m_active = false;
        emit timeout();
    }

  private:
    bool m_active = false;
};

// Fills a form page with sample text and, for the code forms, runs the countdown to `countdown`.
bool stageForm(QWidget* top, bool sample, int countdown) {
    // One password for both fields, so that the repeated entry matches the first.
    const QString password = QStringLiteral("sample-pass");
    if (auto* change = qobject_cast<ChangePassword*>(top)) {
        // This page has no code to send, so asking for a countdown on it is an error.
        if (countdown >= 0) return false;
        change->passwordField()->setText(password);
        change->password2Field()->setText(password);
        return true;
    }
    auto* form = qobject_cast<CodeFormPage*>(top);
    // The countdown starts at 60 and has to be moved at least once, so 59 is the highest value
    // that can be shown. Any page that is not a code form is refused too.
    if (!form || countdown > 59) return false;
    if (sample) {
        form->emailField()->setText(QStringLiteral("new.user@example.com"));
        form->codeField()->setText(QStringLiteral("482913"));
        form->passwordField()->setText(password);
        form->password2Field()->setText(password);
    }
    if (countdown >= 0) {
        StillTimer* timer = nullptr;
        // The factory hands the timer made by initTimer() to this function. It holds a reference
        // to a local variable, so it is removed again right after that one use.
        SecondTimer::setFactory(
            [&timer](QObject* parent) { return timer = new StillTimer(parent); });
        form->formState()->initTimer();
        SecondTimer::setFactory({});
        // One step per second: for 57 the loop fires three times, at 60, 59 and 58; for 0 it fires
        // sixty times.
        for (int left = 60; left > countdown; --left) timer->fire();
    }
    return true;
}

// A connect, a refused request and a sign-in as the debug log gets them; the secrets in it are
// what the filter hides, and the access line is dropped.
void writeLogSample() {
    VLOG() << "system proxy: GSettings (org.gnome.system.proxy), desktop GNOME";
    VLOG() << "sign-in answer for demo@vantiro.test stored";
    VLOG() << "request POST /api/v1/user/line/connect Authorization: 5f0c2a9e8b7d41c3a6e2f90b";
    VLOG() << "connection: Connect in Disconnected -> Connecting";
    // A raw string, so the backslashes of the JSON nested in "data" reach the log as they would in
    // a real answer.
    VLOG() << R"(answer {"result":true,"data":"{\"outbounds\":[{\"protocol\":\"vmess\"}]}"})";
    VLOG() << "starting core /home/demo/.local/share/Vantiro/vantiro/zrp run";
    VLOG() << "core: V2Ray 4.34.0 (V2Fly, a community-driven edition of V2Ray.) Custom (go1.19)";
    VLOG() << "core: 2026/01/02 10:00:00 [Warning] V2Ray 4.34.0 started";
    VLOG() << "core: 2026/01/02 10:00:01 127.0.0.1:39644 accepted tcp:example.com:443 [proxy]";
    VLOG() << "connection: CoreStarted in Connecting -> Connected";
    VLOG() << "line list refresh failed: the network is not available";
    VLOG() << "connection: Disconnect in Connected -> Disconnecting";
    VLOG() << "connection: StopFinished in Disconnecting -> Disconnected";
}

}  // namespace

// Works in a fixed order: check the options, prepare stores, services and factories, build the
// root view, stage what was asked for, then save the picture. The preparation has to come before
// the root view because the pages read their settings and get their controllers while they are
// built. The staging comes after it because it acts on live widgets. Failures of the tool's own
// checks return 2 through fail().
int main(int argc, char** argv) {
    // Must be set before QApplication, which loads the platform plugin when constructed. A value
    // already in the environment wins, so the tool can also run on a real display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // QStandardPaths builds per-application folders from these names, so they are set before
    // anything can ask for a path.
    QCoreApplication::setOrganizationName(QStringLiteral("Vantiro"));
    QCoreApplication::setApplicationName(QStringLiteral("vantiro-screenshot"));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Renders a Vantiro screen to a PNG file."));
    parser.addHelpOption();
    QStringList routeNames;
    // Taken from the route table, so the help text follows it when routes are added.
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
        {QStringLiteral("setting-dialog"),
         QStringLiteral("With --route /setting: open language, block_ads, interface_mode, "
                        "start_at_login, connect_at_start, notify_dropped or diagnostics (the "
                        "bundle's contents before saving)."),
         QStringLiteral("name")},
        {QStringLiteral("update-offer"),
         QStringLiteral(
             "Show the About check's dialog for a sample document offering a newer "
             "build; 'force' makes it mandatory, 'markup' gives it a name holding markup, "
             "'apt' is a package that apt updates."),
         QStringLiteral("kind")},
        {QStringLiteral("no-browser"),
         QStringLiteral("Show the dialog of a link that no browser could open."),
         QStringLiteral("address")},
        {QStringLiteral("authorization-alert"),
         QStringLiteral("Show the alert of a refused tunnel-core authorization (macOS).")},
        {QStringLiteral("home-status"),
         QStringLiteral("Show the home screen, with sample lines, in this status: connected, "
                        "connecting, disconnected, disconnecting."),
         QStringLiteral("status")},
        {QStringLiteral("line-panel"), QStringLiteral("With --home-status: open the line panel.")},
        {QStringLiteral("tunnel"),
         QStringLiteral("With --home-status: the interface mode is the tunnel (connected, the "
                        "rows show no latency).")},
        {QStringLiteral("latency"),
         QStringLiteral("With --line-panel: show the sample lines' latency figures (staged, "
                        "nothing is dialled).")},
        {QStringLiteral("live-status"),
         QStringLiteral("With --home-status connected: a connection 12:34 old that carries "
                        "1.2 MB/s down and 80 KB/s up, 35.4 MB and 2.1 MB so far.")},
        {QStringLiteral("lines"),
         QStringLiteral("With --home-status: repeat the sample lines up to N lines."),
         QStringLiteral("N")},
        {QStringLiteral("line-focus"),
         QStringLiteral("With --line-panel: give the list keyboard focus on this row, scrolled "
                        "to the middle."),
         QStringLiteral("row")},
        {QStringLiteral("frame"),
         QStringLiteral("Use the main window frame as the home view (start-up work is not run).")},
        {QStringLiteral("expanded"), QStringLiteral("With --frame: widen the sidebar fully.")},
        {QStringLiteral("page"), QStringLiteral("With --frame: select sidebar entry 0-5."),
         QStringLiteral("index"), QStringLiteral("0")},
        {QStringLiteral("renewal"),
         QStringLiteral("With --frame --page 2: serve the reference service on 127.0.0.79 and "
                        "show its plans with the second one tapped ('plans'), or the "
                        "payment-method dialog over them ('dialog')."),
         QStringLiteral("view")},
        {QStringLiteral("form-sample"),
         QStringLiteral("With --route /sign_up, /reset_password or /change_password: fill the "
                        "fields with sample text.")},
        {QStringLiteral("countdown"),
         QStringLiteral("With --route /sign_up or /reset_password: show the send button "
                        "counting at N (59-0)."),
         QStringLiteral("N")},
        {QStringLiteral("account-sample"),
         QStringLiteral("Serve a sample user for the account and devices screens: signed-in or "
                        "signed-out."),
         QStringLiteral("kind")},
        {QStringLiteral("expires-in"),
         QStringLiteral("With --account-sample signed-in: the sample user's subscription ends "
                        "this many days from now (negative: ended)."),
         QStringLiteral("days")},
        {QStringLiteral("expand-notice"),
         QStringLiteral("With the account screen: expand this notice."), QStringLiteral("index")},
        {QStringLiteral("referral"),
         QStringLiteral("With the account screen: open the referral dialog.")},
        {QStringLiteral("desktop-notice"),
         QStringLiteral("With --frame: tell the desktop's notification service as the frame "
                        "does, 'expiry' (with --account-sample signed-in and --expires-in under "
                        "3) or 'dropped' (with --home-status); the window then stays up for 5 s, "
                        "so that the screen can be captured."),
         QStringLiteral("kind")},
        {QStringLiteral("log-sample"),
         QStringLiteral("Write a sample session to the debug log (secrets included, to show "
                        "them hidden), e.g. for --route /log.")},
    });
    // Handles --help and unknown options by itself and ends the process there.
    parser.process(app);

    if (!parser.isSet(QStringLiteral("out"))) return fail(QStringLiteral("--out is required"));
    const auto locale = parseLocale(parser.value(QStringLiteral("locale")));
    if (!locale) return fail(QStringLiteral("bad --locale"));
    // Anchored at both ends, so signs, spaces and an upper-case X are refused and not half read.
    static const QRegularExpression sizeRe(QStringLiteral("^(\\d+)x(\\d+)$"));
    const auto sizeMatch = sizeRe.match(parser.value(QStringLiteral("size")));
    if (!sizeMatch.hasMatch()) return fail(QStringLiteral("bad --size, expected WxH"));
    const QSize size(sizeMatch.captured(1).toInt(), sizeMatch.captured(2).toInt());

    // Texts that mention the website need the deployment; without one they use a stand-in.
    QString why;
    if (const auto deployment = Deployment::loadInstalled(&why)) {
        Deployment::setCurrent(*deployment);
    }

    // The rows' latency: staged figures, or no figures at all; never a connect from here.
    StillLatencyDialer stillLatency;
    // The dialer is passed by address. It is declared before the root view and so outlives the
    // pages that may use it.
    LatencyDialer::setStandard(&stillLatency);
    const bool latency = parser.isSet(QStringLiteral("latency"));

    // The home screen reads its lines and selection from a throw-away store, never the user's.
    QTemporaryDir prefsDir;
    // Nothing connects: the staged home page keeps its operations to itself.
    ConnectionController connection;
    // Stays null without --home-status. The factory below fills it when the home page is built,
    // and the later steps test it to know whether there is a staged page.
    StillHomeState* homeState = nullptr;
    if (parser.isSet(QStringLiteral("home-status"))) {
        // The order has to match HomeState::Status, because the index is cast to it in the
        // factory: "connecting" is at 1 and becomes Status(1).
        static const QStringList statuses{"connected", "connecting", "disconnected",
                                          "disconnecting"};
        const int status = statuses.indexOf(parser.value(QStringLiteral("home-status")));
        if (status < 0) return fail(QStringLiteral("bad --home-status"));
        // Opened before the first value is written, so the sample goes into the temporary folder.
        Preferences::openAt(prefsDir.filePath(QStringLiteral("preferences.json")));
        auto& prefs = Preferences::instance();
        // Without --lines the count passed is 0. The latency flag decides whether the rows are
        // staged with figures.
        prefs.setString(PrefKeys::API_USER_LINES,
                        sampleLinesJson(parser.isSet(QStringLiteral("lines"))
                                            ? parser.value(QStringLiteral("lines")).toInt()
                                            : 0,
                                        latency));
        // 0 is the interface mode in which the option's help promises the tunnel.
        if (parser.isSet(QStringLiteral("tunnel")))
            prefs.setInt(PrefKeys::SETTING_INTERFACE_MODE, 0);
        prefs.setString(PrefKeys::API_USER_SELECTED_LINE_LID, QStringLiteral("jp-tyo-1"));
        prefs.setString(PrefKeys::API_USER_SELECTED_LINE_NAME, QStringLiteral("Japan - Tokyo"));
        // Only registered here and called later, when the root view builds its home page. It
        // captures locals of main() by reference, which works because they live until the program
        // ends.
        MyApp::setHomeFactory([&homeState, &connection, status] {
            homeState = new StillHomeState(connection);
            auto* home = new Home(homeState);
            // Gives the state to its page, which deletes it. The steps further down also rely on
            // this parent to get from the state back to the Home widget.
            homeState->setParent(home);
            homeState->setStatus(HomeState::Status(status));
            return home;
        });
    }

    // The renewal page against a real service of its own, signed in, in a throw-away store.
    std::unique_ptr<ReferenceService> service;
    // Empty when the option is absent, so the whole block and the service are skipped.
    const QString renewal = parser.value(QStringLiteral("renewal"));
    if (!renewal.isEmpty()) {
        if (renewal != QLatin1String("plans") && renewal != QLatin1String("dialog"))
            return fail(QStringLiteral("bad --renewal"));
        const QString host = QStringLiteral("127.0.0.79");
        const QString origin = QStringLiteral("http://%1:5087").arg(host);
        // Starts from the installed deployment when there is one, so that its other values still
        // show in the picture.
        Deployment local = Deployment::hasCurrent() ? Deployment::current() : Deployment();
        // The same host in each place, so any stored host index leads to the local service.
        local.apiHosts = QStringList{host, host, host};
        local.website = origin;
        // A value of the wrong length, including the empty one of a default Deployment, is
        // replaced by a development value, here and for the 16-character one below.
        if (local.signKey.size() != 32)
            local.signKey = QStringLiteral("vantiro-dev-signing-key-32-chars");
        if (local.decryptKey.size() != 16) local.decryptKey = QStringLiteral("vantiro-dev-key!");
        // The client side and the service are given the same deployment, so what one side signs or
        // encrypts the other can read.
        Deployment::setCurrent(local);
        service = std::make_unique<ReferenceService>(local);
        // The origin set above names port 5087, so another port would leave the pages talking to
        // nobody.
        if (service->listen(5087, QHostAddress(host)) != 5087)
            return fail(QStringLiteral("cannot serve on ") + origin);
        Preferences::openAt(prefsDir.filePath(QStringLiteral("preferences.json")));
        const QString email = QStringLiteral("demo@vantiro.test");
        UserInfo user;
        // The account has to exist first: its uid goes into the stored sign-in, and the token is
        // issued for the same address.
        user.uid = service->createAccount(email, QStringLiteral("demo1234"), 0);
        user.email = email;
        user.token = service->issueToken(email);
        user.expired_at = 0;
        Session::storeSignIn(user);
    }
    // Declared before the root view. Locals are destroyed in reverse order, so the sample's
    // service is still there while the pages are taken down.
    std::unique_ptr<AccountSample> accountSample;
    if (parser.isSet(QStringLiteral("account-sample"))) {
        const QString kind = parser.value(QStringLiteral("account-sample"));
        if (kind != QLatin1String("signed-in") && kind != QLatin1String("signed-out"))
            return fail(QStringLiteral("bad --account-sample"));
        // Read as a decimal number, so parts of a day work: 0.5 is 43200 seconds from now, and -1
        // is a day ago. Without the option a fixed date keeps the picture the same from run to
        // run.
        const qint64 expiresAt =
            parser.isSet(QStringLiteral("expires-in"))
                ? QDateTime::currentSecsSinceEpoch() +
                      qint64(parser.value(QStringLiteral("expires-in")).toDouble() * 86400)
                : AccountSample::kExpiresAt;
        accountSample = std::make_unique<AccountSample>(kind == QLatin1String("signed-in"),
                                                        prefsDir, expiresAt);
        // Checked before the root view is built, since the pages would otherwise show connection
        // errors instead of the sample.
        if (!accountSample->ok()) return fail(QStringLiteral("the sample service cannot listen"));
    }

    if (parser.isSet(QStringLiteral("log-sample"))) writeLogSample();
    // The dialogs and the diagnostics list read the settings: from a throw-away store, never
    // the user's.
    if (parser.isSet(QStringLiteral("setting-dialog")) &&
        !parser.isSet(QStringLiteral("home-status")) && !accountSample && !service)
        Preferences::openAt(prefsDir.filePath(QStringLiteral("preferences.json")));

    // Declared before the root view, which keeps working with its address.
    CurrentLocale holder;
    applyTheme(app);
    const bool frame = parser.isSet(QStringLiteral("frame"));
    if (frame) {
        // With --home-status the frame's home page is the staged one.
        const auto staged = MyApp::currentHomeFactory();
        // The factory set so far was fetched just above and is captured by value. Fetching it
        // inside this function would return this function itself and recurse without end.
        MyApp::setHomeFactory(
            [staged, &connection, withHome = parser.isSet(QStringLiteral("home-status"))] {
                Base::Options options;
                options.runInit = false;  // no core files, no system proxy, no network at start
                options.waitForFirstFrame = false;  // every page made at once, as staged
                if (withHome) {
                    // The controller offered by the frame is ignored because the staged page is
                    // already built on the same connection. The cast holds because the staged
                    // factory creates a Home.
                    options.makeHome = [staged](ConnectionController&) {
                        return static_cast<Home*>(staged());
                    };
                }
                return new Base(connection, options);
            });
    }
    MyApp root(&holder, &connection);
    holder.setLocale(*locale);
    // Sized before it is shown, so the first layout is already at the final size.
    root.resize(size);
    root.show();

    if (parser.isSet(QStringLiteral("route"))) {
        const QString route = parser.value(QStringLiteral("route"));
        // A null result means the path is not in the route table.
        if (!MyApp::navigator()->push(route)) return fail(QStringLiteral("no route ") + route);
    }
    if (parser.isSet(QStringLiteral("form-sample")) || parser.isSet(QStringLiteral("countdown"))) {
        // Works on the page on top, normally the one just pushed. A countdown of -1 stands for
        // "not asked for".
        if (!stageForm(MyApp::navigator()->top(), parser.isSet(QStringLiteral("form-sample")),
                       parser.isSet(QStringLiteral("countdown"))
                           ? parser.value(QStringLiteral("countdown")).toInt()
                           : -1))
            return fail(QStringLiteral("bad --form-sample or --countdown"));
    }
    if (parser.isSet(QStringLiteral("setting-dialog"))) {
        // Null when another page is on top, which the check below reports as a bad option.
        auto* setting = qobject_cast<Setting*>(MyApp::navigator()->top());
        const QString name = parser.value(QStringLiteral("setting-dialog"));
        const QHash<QString, SettingState::Dialog> dialogs = {
            {QStringLiteral("language"), SettingState::Dialog::Language},
            {QStringLiteral("block_ads"), SettingState::Dialog::BlockAds},
            {QStringLiteral("interface_mode"), SettingState::Dialog::InterfaceMode},
            {QStringLiteral("start_at_login"), SettingState::Dialog::StartAtLogin},
            {QStringLiteral("connect_at_start"), SettingState::Dialog::ConnectAtStart},
            {QStringLiteral("notify_dropped"), SettingState::Dialog::NotifyDropped},
        };
        // The name is checked before the lookup because QHash returns a default value for an
        // unknown key, which would silently open some dialog. "diagnostics" is handled apart since
        // it is not a choice in the table.
        if (!setting || (!dialogs.contains(name) && name != QLatin1String("diagnostics")))
            return fail(QStringLiteral("bad --setting-dialog"));
        // Several rounds, because handling one event can post another, such as a layout request
        // after a show. The dialog then opens over a page that has its final geometry.
        for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
        if (name == QLatin1String("diagnostics"))
            setting->showDiagnostics();
        else
            setting->showChoices(dialogs.value(name));
    }
    if (parser.isSet(QStringLiteral("update-offer"))) {
        UpdateItem item;
        // One above the running build, so the offer counts as newer whatever the build number is.
        item.version = QByteArray(PackageInfo::kBuildNumber).toLongLong() + 1;
        const QString kind = parser.value(QStringLiteral("update-offer"));
        // The markup variant shows whether a name from the update document is displayed as plain
        // text or interpreted as rich text.
        item.name = kind == QLatin1String("markup")
                        ? QStringLiteral("<img src=x width=4000 height=3000><b>1.1.0</b>")
                        : QStringLiteral("1.1.0");
        item.force = kind == QLatin1String("force") ? 1 : 0;
        item.url = QStringLiteral("https://example.com/download.html");
        item.msg = QStringLiteral("Faster connects and a clearer settings screen.");
        Update update;
        // Only this entry of the document is filled, and the decision below is asked for "linux".
        update.ubuntu = item;
        struct FromApt final : InstallSource {
            bool fromPackageRepository() override { return true; }
        } fromApt;
        // The replacement source is a local object of this block, so it is removed again once the
        // decision is made, before the object goes out of scope.
        if (kind == QLatin1String("apt")) Platform::setInstallSource(&fromApt);
        const UpdateOutcome outcome = UpdateCheck::decide(
            update, QStringLiteral("linux"), QString::fromLatin1(PackageInfo::kBuildNumber),
            UpdateCheckKind::About);
        Platform::setInstallSource(nullptr);
        for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
        UpdateDialog::install();
        UpdateCheck::present(MyApp::navigator()->top(), outcome.offer);
    }
    if (homeState && parser.isSet(QStringLiteral("live-status"))) {
        // A still clock and counters that follow it: the reading a second before and now.
        static qint64 clock = 753000;
        TrafficClock::setForTesting([] { return clock; });
        auto* live = static_cast<Home*>(homeState->parent())->liveStatus();
        live->setQuery([](auto done) {
            // The first reading, at 753000, lies one second of traffic behind the second.
            const qint64 back = clock < 754000 ? 1 : 0;
            // The totals are 35.4 and 2.1 times 1048576, rounded down. The steps are 1.2 times
            // 1048576 and 80 times 1024 bytes; over one second they give the 1.2 MB/s and 80 KB/s
            // promised by the help.
            done(TrafficCounters{37119590 - back * 1258291, 2202009 - back * 81920});
        });
        // Connected since 0 with the clock ending at 754000 ms makes 754 seconds, which is 12:34.
        homeState->setConnectedSince(0);
        // A rate needs two readings, so this one only sets the base. The clock moves on a second
        // before the next.
        live->refreshNow();
        clock = 754000;
        live->refreshNow();
    }
    if (homeState && parser.isSet(QStringLiteral("line-panel"))) {
        auto* home = static_cast<Home*>(homeState->parent());
        home->linePanel()->open();
        QEventLoop slide;  // let the panel finish sliding in
        // The margin of 100 ms covers timers that fire a little late, so the panel is not caught
        // in motion.
        QTimer::singleShot(LinePanel::kSlideMs + 100, &slide, &QEventLoop::quit);
        slide.exec();
        if (parser.isSet(QStringLiteral("line-focus"))) {
            LineList* list = home->linePanel()->list();
            const int row = parser.value(QStringLiteral("line-focus")).toInt();
            // In the middle of the view, clear of the snack bar.
            QScrollBar* bar = list->verticalScrollBar();
            // Moves the row's centre to half the view's height. From a scroll value of 0, a row
            // centred at 900 in a view 400 high gives 700. The scroll bar limits the value to its
            // range, so rows near either end stay off centre.
            bar->setValue(bar->value() + list->rowRect(row).center().y() -
                          list->viewport()->height() / 2);
            list->setCurrentRow(row);
            // The reason tells the list that focus came by keyboard, as when a user tabs into it.
            list->setFocus(Qt::TabFocusReason);
        }
    }
    // Null without --frame, so --page and --expanded have no effect then.
    if (auto* base = qobject_cast<Base*>(root.homeView())) {
        const int page = parser.value(QStringLiteral("page")).toInt();
        if (page < 0 || page >= Base::PAGE_COUNT) return fail(QStringLiteral("bad --page"));
        // Entry 0 is selected when the frame opens and needs no tap.
        if (page > 0) base->sidebar()->rows().at(page)->tap();
        if (parser.isSet(QStringLiteral("expanded"))) {
            CollapsibleSidebarState* state = base->sidebar()->state();
            // Uses the gesture path of a real drag. 1000 is far more than the panel can widen, so
            // it stops at its full width.
            state->dragStart();
            state->dragUpdate(1000);
            state->dragEnd();
        }
        // Let the selection box finish its slide.
        QEventLoop settle;
        // Long enough for the box's slide after the tap; a shorter wait could catch it between two
        // rows.
        QTimer::singleShot(700, &settle, &QEventLoop::quit);
        settle.exec();
    }
    if (parser.isSet(QStringLiteral("no-browser"))) {
        for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
        (new NoBrowserDialog(&root, QUrl(parser.value(QStringLiteral("no-browser")))))->open();
    }
    if (parser.isSet(QStringLiteral("authorization-alert"))) {
        for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
        (new AuthorizationAlert(&root))->open();
    }
    if (service) {
        auto* base = qobject_cast<Base*>(root.homeView());
        // Page 2 is the renewal page. Without a frame there is no such page and the pointer stays
        // null.
        auto* page = base ? qobject_cast<Renewal*>(base->page(2)) : nullptr;
        if (!page) return fail(QStringLiteral("--renewal needs --frame --page 2"));
        // Polls up to 500 times at 10 ms, about 5 seconds, and runs the event loop in between so
        // that network replies can arrive. The condition is tested once more at the end and its
        // result returned.
        auto wait = [](const std::function<bool()>& done) {
            for (int i = 0; i < 500 && !done(); ++i) {
                QEventLoop tick;
                QTimer::singleShot(10, &tick, &QEventLoop::quit);
                tick.exec();
            }
            return done();
        };
        // Plans come from the service, so tapping one has to wait until the page has them.
        if (!wait([page] { return page->state()->ready(); }))
            return fail(QStringLiteral("no plans"));
        page->state()->tapPlan(1);
        if (renewal == QLatin1String("dialog")) {
            page->renewalButton()->click();
            if (!wait([page] { return page->methodDialog() != nullptr; }))
                return fail(QStringLiteral("no payment-method dialog"));
            // The result is deliberately not checked: icons that do not arrive in time cost only
            // the wait, and the picture is taken without them.
            wait([page] {
                for (auto* row : page->methodDialog()->rows()) {
                    if (!row->hasIcon()) return false;
                }
                return true;
            });
        }
    }
    if (accountSample) {
        // The pages have to receive their account data first; the notice tiles and the referral
        // button used below depend on the loaded screen.
        AccountSample::settle(1500);
        Feedback::instance().reset();  // start-up messages are not part of the picture
        // The index is checked against the notices actually shown, so a number too high ends in an
        // error and not in an unchanged picture.
        if (parser.isSet(QStringLiteral("expand-notice")) &&
            !AccountSample::expandNotice(&root,
                                         parser.value(QStringLiteral("expand-notice")).toInt()))
            return fail(QStringLiteral("bad --expand-notice"));
        if (parser.isSet(QStringLiteral("referral")) && !AccountSample::openReferral(&root))
            return fail(QStringLiteral("no referral dialog"));
    }
    const QString notice = parser.value(QStringLiteral("desktop-notice"));
    if (!notice.isEmpty()) {
        auto* base = qobject_cast<Base*>(root.homeView());
        if (!base) return fail(QStringLiteral("--desktop-notice needs --frame"));
        if (notice == QLatin1String("expiry")) {
            base->desktopNotices()->start();  // as at the end of start-up
        } else if (notice == QLatin1String("dropped")) {
            // Emitted from outside on the connection that the frame was built on. The frame reacts
            // as if a connection had dropped, although none existed.
            emit connection.recovery(ConnectionController::Recovery::Dropped);
        } else {
            return fail(QStringLiteral("bad --desktop-notice"));
        }
    }
    Feedback& feedback = Feedback::instance();
    if (parser.isSet(QStringLiteral("snack"))) {
        // An hour in milliseconds, so the message cannot time out before the picture is taken. It
        // is shown after the reset above, which would have cleared it.
        feedback.setSnackDuration(60 * 60 * 1000);
        feedback.snack(parser.value(QStringLiteral("snack")));
    }
    if (parser.isSet(QStringLiteral("loading"))) feedback.showLoading();

    // Lets the dialogs and messages opened last be laid out before they are drawn.
    for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
    const QString out = parser.value(QStringLiteral("out"));
    // grab() paints the root and the widgets inside it, which needs no visible screen. Something
    // shown in a separate window would not be in the file.
    if (!root.grab().save(out, "PNG")) return fail(QStringLiteral("cannot write ") + out);
    // The picture is already written. Only a desktop notice needs the program to stay, since the
    // notification is shown by another process.
    if (notice.isEmpty()) return 0;
    // exit(), not quit(): a signed-in frame refuses the window close that quit() asks for.
    QTimer::singleShot(5000, &app, [] { QCoreApplication::exit(0); });
    // Keeps events running for those 5 seconds, so that the notification can be delivered and the
    // window stays painted.
    return app.exec();
}
