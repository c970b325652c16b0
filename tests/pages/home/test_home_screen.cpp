#include <QAbstractAnimation>
#include <QAbstractItemView>
#include <QAccessible>
#include <QComboBox>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>
#include <algorithm>

#include "app/my_app.h"
#include "config/pref_keys.h"
#include "config/preferences.h"
#include "event/feedback.h"
#include "l10n/app_localization_delegate.h"
#include "l10n/current_locale.h"
#include "l10n/s.h"
#include "pages/home/connect_button.h"
#include "pages/home/flag_view.h"
#include "pages/home/home.h"
#include "pages/home/line_list.h"
#include "pages/home/line_panel.h"
#include "pages/home/line_row.h"
#include "pages/home/line_selector.h"
#include "reference_service.h"
#include "support/fakes.h"
#include "support/network_watch.h"
#include "support/serve_world.h"
#include "ui/home_icons.h"
#include "ui/icons.h"
#include "ui/navigator.h"
#include "ui/page.h"
#include "ui/theme.h"

namespace {

// The real page state with its three connection operations recorded instead of run, and the
// status settable, so a test can put the screen in any status and see what a tap asks for.
class RecordingState : public HomeState {
  public:
    using HomeState::HomeState;
    QStringList calls;
    void startVPN() override { calls << QStringLiteral("start"); }
    void stopVPN() override { calls << QStringLiteral("stop"); }
    void restartVPN() override { calls << QStringLiteral("restart"); }
    using HomeState::setStatus;
};

QString accessibleName(QWidget* w) {
    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(w);
    return iface ? iface->text(QAccessible::Name) : QString();
}

int lineRequests(const ReferenceService& service) {
    int n = 0;
    for (const auto& r : service.requests()) n += r.path == QLatin1String("/api/v1/user/lines");
    return n;
}

}  // namespace

class TestHomeScreen : public QObject {
    Q_OBJECT
    TestWorld world{31};
    std::unique_ptr<ReferenceService> service;
    CurrentLocale* locale = nullptr;
    MyApp* app = nullptr;
    ConnectionController controller;  // nothing reaches it: the state records instead
    RecordingState* state = nullptr;
    Home* home = nullptr;

    void signIn() {
        const QString email = QStringLiteral("home@example.com");
        service->createAccount(email, QStringLiteral("secret1"), 4102444800LL);
        auto& prefs = Preferences::instance();
        prefs.setString(PrefKeys::API_USER_EMAIL, email);
        prefs.setString(PrefKeys::API_USER_TOKEN, service->issueToken(email));
        prefs.setInt(PrefKeys::API_USER_UID, 1);
    }
    // A fresh controller and page; signed in when asked, with the service's lines loaded.
    void showHome(bool signedIn, bool waitForLines = true) {
        if (signedIn) signIn();
        state = new RecordingState(controller);
        home = new Home(state);
        state->setParent(home);
        home->resize(1000, 700);
        home->show();
        QVERIFY(QTest::qWaitForWindowExposed(home));
        if (signedIn && waitForLines) QTRY_COMPARE(state->lines().size(), 6);
    }
    void openPanel() {
        QTest::mouseClick(home->lineSelector(), Qt::LeftButton);
        LinePanel* panel = home->linePanel();
        QVERIFY(panel->isOpen());
        QTRY_COMPARE(panel->geometry(), QRect(home->width() - LinePanel::kWidth, 0,
                                              LinePanel::kWidth, home->height()));
    }
    LineList* lines() const { return home->linePanel()->list(); }
    void tapRow(int row) {
        QTest::mouseClick(lines()->viewport(), Qt::LeftButton, {}, lines()->rowRect(row).center());
    }
    // Presses at `from` on `w`, drags down by `dy` in steps, and lets go.
    static void drag(QWidget* w, QPoint from, int dy) {
        QTest::mousePress(w, Qt::LeftButton, {}, from);
        for (int step = 10; step <= dy; step += 10) QTest::mouseMove(w, from + QPoint(0, step));
        QTest::mouseMove(w, from + QPoint(0, dy));
        QTest::mouseRelease(w, Qt::LeftButton, {}, from + QPoint(0, dy));
    }

  private slots:
    void initTestCase() {
        AppLocalizationDelegate::apply({QStringLiteral("en"), QStringLiteral("US")});
        service = serveWorld(world);
        QVERIFY(service);
        locale = new CurrentLocale(this);
        app = new MyApp(locale);  // gives the navigator that opens the sign-in page
        app->resize(800, 600);
        app->show();
    }
    void cleanupTestCase() {
        delete app;
        service.reset();
    }
    void init() {
        world.resetPreferences();
        service->clearFaults();
        service->clearRequests();
    }
    void cleanup() {
        delete home;
        home = nullptr;
        MyApp::navigator()->popToHome();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    void connectControlFollowsTheStatus_data() {
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("label");
        QTest::addColumn<QColor>("color");
        QTest::addColumn<bool>("pulsing");
        QTest::addColumn<QStringList>("calls");
        QTest::newRow("connected") << int(HomeState::Connected) << "Connected" << QColor("#2570FC")
                                   << false << QStringList{"stop"};
        QTest::newRow("connecting") << int(HomeState::Connecting) << "Connecting"
                                    << QColor("#607D8B") << true << QStringList{};
        QTest::newRow("disconnected") << int(HomeState::Disconnected) << "Disconnected"
                                      << QColor("#9E9E9E") << false << QStringList{"start"};
        QTest::newRow("disconnecting") << int(HomeState::Disconnecting) << "Disconnecting"
                                       << QColor("#607D8B") << true << QStringList{};
    }
    void connectControlFollowsTheStatus() {
        QFETCH(int, status);
        QFETCH(QString, label);
        QFETCH(QColor, color);
        QFETCH(bool, pulsing);
        QFETCH(QStringList, calls);
        showHome(false);
        ConnectButton* button = home->connectButton();
        QCOMPARE(button->size(), QSize(200, 200));

        state->setStatus(HomeState::Status(status));
        QCOMPARE(button->text(), label);
        QCOMPARE(accessibleName(button), label);
        QCOMPARE(button->color(), color);
        QCOMPARE(button->isPulsing(), pulsing);
        if (pulsing) {
            // The rings really move: the phase advances between two looks.
            const qreal before = button->phase();
            QTRY_VERIFY(button->phase() != before);
        }

        QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center());
        QCOMPARE(state->calls, calls);
        // A click in the glow, outside the disc, is not a tap on the control.
        state->calls.clear();
        QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(5, 5));
        QCOMPARE(state->calls, QStringList());
    }

    void pulseStopsWhenATransitionEnds() {
        showHome(false);
        ConnectButton* button = home->connectButton();
        for (auto [transition, end] :
             {std::pair{HomeState::Connecting, HomeState::Connected},
              std::pair{HomeState::Disconnecting, HomeState::Disconnected}}) {
            state->setStatus(transition);
            QVERIFY(button->isPulsing());
            state->setStatus(end);
            QVERIFY(!button->isPulsing());
            // Nothing is left to move the phase: every animation driver of the control is idle.
            for (const QAbstractAnimation* a : button->findChildren<QAbstractAnimation*>())
                QCOMPARE(a->state(), QAbstractAnimation::Stopped);
        }
    }

    void lineSelectorSignedOutOpensSignIn() {
        showHome(false);
        QCOMPARE(home->lineSelector()->text(), S().select_line());
        QTest::mouseClick(home->lineSelector(), Qt::LeftButton);
        QVERIFY(MyApp::navigator()->top());
        QCOMPARE(MyApp::navigator()->top()->routePath(), QStringLiteral("/sign_in"));
        QVERIFY(!home->linePanel()->isOpen());
        QCOMPARE(lineRequests(*service), 0);
    }

    void lineSelectorSignedInWithNoLinesFetchesAndOpensAtOnce() {
        service->setFault(ReferenceService::Fault::Slow, QStringLiteral("/api/v1/user/lines"), 300);
        showHome(true, false);
        QCOMPARE(state->lines().size(), 0);
        service->clearRequests();
        QSignalSpy loading(&Feedback::instance(), &Feedback::loadingChanged);

        QTest::mouseClick(home->lineSelector(), Qt::LeftButton);
        QVERIFY(home->linePanel()->isOpen());
        QVERIFY(!MyApp::navigator()->top());
        QVERIFY(Feedback::instance().loadingVisible());
        QTRY_COMPARE(lines()->rowCount(), 6);
        QTRY_VERIFY(!Feedback::instance().loadingVisible());
        QVERIFY(lineRequests(*service) >= 1);
    }

    void rowsShowTheLines() {
        showHome(true);
        openPanel();
        QCOMPARE(lines()->rowCount(), 6);
        QAccessibleInterface* first = QAccessible::queryAccessibleInterface(lines())->child(0);
        // The service's lines have made-up hosts, which answer nothing.
        QTRY_COMPARE(first->text(QAccessible::Name),
                     QStringLiteral("United States - San Jose, No answer"));
        QVERIFY(!FlagView::flagFor(lines()->line(0).country.value()).isNull());
        for (const char* none : {"zz", "xk", "qz", "aa", "../us", "u", "usa"})
            QVERIFY2(FlagView::flagFor(QString::fromLatin1(none)).isNull(), none);
        // The offline line is listed and can be chosen like any other.
        QCOMPARE(lines()->line(5).online, std::optional<bool>(false));
        tapRow(5);
        QCOMPARE(state->selectedLid(), std::optional<QString>(QStringLiteral("hk-hkg-2")));
    }

    // Flags are drawn from vectors at the screen's density: a 2x screen gets twice the pixels,
    // with the flag's own colours at its centre and edge, not a small picture scaled up.
    void flagsAreDrawnForThePixelRatio_data() {
        QTest::addColumn<QString>("code");
        QTest::addColumn<qreal>("ratio");
        QTest::addColumn<QRgb>("centre");
        QTest::addColumn<QRgb>("corner");
        QTest::newRow("jp 1x") << "jp" << 1.0 << qRgb(0xD3, 0x00, 0x00) << qRgb(255, 255, 255);
        QTest::newRow("jp 2x") << "JP" << 2.0 << qRgb(0xD3, 0x00, 0x00) << qRgb(255, 255, 255);
        QTest::newRow("jp 1.5x") << "jp" << 1.5 << qRgb(0xD3, 0x00, 0x00) << qRgb(255, 255, 255);
        QTest::newRow("fr 3x") << "fr" << 3.0 << qRgb(255, 255, 255) << qRgb(0x00, 0x26, 0x7F);
    }
    void flagsAreDrawnForThePixelRatio() {
        QFETCH(QString, code);
        QFETCH(qreal, ratio);
        QFETCH(QRgb, centre);
        QFETCH(QRgb, corner);
        const QPixmap flag = FlagView::flagFor(code, ratio);
        QCOMPARE(flag.devicePixelRatio(), ratio);
        QCOMPARE(flag.size(), (QSizeF(FlagView::kSize) * ratio).toSize());
        const QImage image = flag.toImage();
        const auto near = [](QRgb a, QRgb b) {
            return qAbs(qRed(a) - qRed(b)) + qAbs(qGreen(a) - qGreen(b)) +
                       qAbs(qBlue(a) - qBlue(b)) <
                   40;
        };
        QVERIFY2(near(image.pixel(image.width() / 2, image.height() / 2), centre),
                 qPrintable(QColor(image.pixel(image.width() / 2, image.height() / 2)).name()));
        QVERIFY2(near(image.pixel(1, 1), corner), qPrintable(QColor(image.pixel(1, 1)).name()));
    }

    // A whole ratio gets a picture drawn for it, not a smaller one scaled up: across the middle
    // of the French tricolour only the two stripe edges may hold blended pixels.
    void flagsAreSharpAtWholeRatios() {
        const QList<QRgb> stripes{qRgb(0x00, 0x26, 0x7F), qRgb(255, 255, 255),
                                  qRgb(0xF3, 0x18, 0x30)};
        for (const qreal ratio : {1.0, 2.0, 3.0}) {
            const QImage image = FlagView::flagFor(QStringLiteral("fr"), ratio).toImage();
            int blended = 0;
            for (int x = 0; x < image.width(); ++x) {
                const QRgb c = image.pixel(x, image.height() / 2);
                const bool pure = std::any_of(stripes.begin(), stripes.end(), [c](QRgb s) {
                    return qAbs(qRed(c) - qRed(s)) + qAbs(qGreen(c) - qGreen(s)) +
                               qAbs(qBlue(c) - qBlue(s)) <
                           12;
                });
                if (!pure) ++blended;
            }
            QVERIFY2(
                blended <= 2,
                qPrintable(QStringLiteral("%1 blended pixels at %2x").arg(blended).arg(ratio)));
        }
    }

    // The build draws the backdrop for the starting window (760 high) on 1x and 2x screens; it
    // must be the SVG's own drawing, and any other height is drawn from the SVG.
    void backdropFromTheBuildIsTheSvgsDrawing() {
        for (const int ratio : {1, 2}) {
            const QImage built = Home::prebuiltBackdropPicture(760, ratio);
            const QImage drawn = Home::drawnBackdropPicture(760, ratio);
            QVERIFY(!built.isNull());
            QCOMPARE(built.size(), drawn.size());
            QCOMPARE(built.devicePixelRatio(), qreal(ratio));
            QCOMPARE(built.format(), drawn.format());
            QVERIFY2(built == drawn, qPrintable(QStringLiteral("%1x differs").arg(ratio)));
        }
        QVERIFY(Home::prebuiltBackdropPicture(700, 1.0).isNull());
        QVERIFY(Home::prebuiltBackdropPicture(760, 1.5).isNull());
        QCOMPARE(Home::drawnBackdropPicture(700, 1.0).height(), 700 * 2 / 3);
    }

    void badgeByType_data() {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QList<QString>>("badges");  // types 0..3, then 7 and absent
        QTest::newRow("en") << "en" << QList<QString>{"", "D", "E", "E", "", ""};
        QTest::newRow("ko") << "ko_KR" << QList<QString>{"", "개인", "기업", "기업", "", ""};
    }
    void badgeByType() {
        QFETCH(QString, locale);
        QFETCH(QList<QString>, badges);
        const QStringList parts = locale.split('_');
        AppLocalizationDelegate::apply({parts.at(0), parts.value(1)});
        const QList<std::optional<qint64>> types{0, 1, 2, 3, 7, std::nullopt};
        for (int i = 0; i < types.size(); ++i)
            QCOMPARE(LineRow::badgeText(types.at(i)), badges.at(i));
        AppLocalizationDelegate::apply({QStringLiteral("en"), QStringLiteral("US")});
    }

    void tappingARowSelectsItAndCloses() {
        showHome(true);
        openPanel();
        tapRow(1);
        QVERIFY(!home->linePanel()->isOpen());
        QCOMPARE(state->selectedLid(), std::optional<QString>(QStringLiteral("jp-tyo-1")));
        QCOMPARE(home->lineSelector()->text(), QStringLiteral("Japan - Tokyo"));
        // A new line reconnects (which, while Disconnected, connects).
        QCOMPARE(state->calls, QStringList{"restart"});
        QTRY_VERIFY(!home->linePanel()->isVisible());

        // The chosen row carries the mark; choosing it again only closes the panel.
        openPanel();
        QVERIFY(lines()->isSelected(1));
        QVERIFY(!lines()->isSelected(0));
        tapRow(1);
        QVERIFY(!home->linePanel()->isOpen());
        QCOMPARE(state->calls, QStringList{"restart"});
    }

    // The panel with the keyboard alone: the arrows and Tab go between the refresh button and
    // the rows, and Escape closes it from anywhere inside.
    void panelByKeyboard() {
        showHome(true);
        openPanel();
        const auto press = [](Qt::Key key) { QTest::keyClick(QApplication::focusWidget(), key); };
        press(Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), home->linePanel()->refreshButton());
        press(Qt::Key_Down);
        QCOMPARE(QApplication::focusWidget(), lines());
        QCOMPARE(lines()->currentRow(), 0);
        press(Qt::Key_End);
        QCOMPARE(lines()->currentRow(), 5);
        press(Qt::Key_Home);
        press(Qt::Key_Up);
        QCOMPARE(QApplication::focusWidget(), home->linePanel()->refreshButton());
        press(Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), lines());
        press(Qt::Key_Escape);
        QVERIFY(!home->linePanel()->isOpen());
        QVERIFY(state->calls.isEmpty());
    }

    void pullPastSixtyRefreshes_data() {
        QTest::addColumn<int>("distance");
        QTest::addColumn<bool>("onRow");
        QTest::addColumn<bool>("refreshes");
        QTest::newRow("80 on a row") << 80 << true << true;
        QTest::newRow("80 below the rows") << 80 << false << true;
        QTest::newRow("40 on a row") << 40 << true << false;
        QTest::newRow("55 below the rows") << 55 << false << false;
    }
    void pullPastSixtyRefreshes() {
        QFETCH(int, distance);
        QFETCH(bool, onRow);
        QFETCH(bool, refreshes);
        showHome(true);
        openPanel();
        service->clearRequests();
        LinePanel* panel = home->linePanel();
        QSignalSpy refresh(panel, &LinePanel::refreshRequested);
        const NetworkWatch net;

        QWidget* view = lines()->viewport();
        if (onRow)
            drag(view, lines()->rowRect(0).center(), distance);
        else
            drag(view, QPoint(view->width() / 2, view->height() - 20), distance);
        QCOMPARE(refresh.count(), refreshes ? 1 : 0);
        QCOMPARE(lines()->pullDistance(), 0);
        // A pull is never a tap: nothing was selected and the panel stays open.
        QVERIFY(!state->selectedLid());
        QVERIFY(panel->isOpen());
        QCOMPARE(net.started(), refreshes ? 1 : 0);
        if (refreshes) QTRY_COMPARE(lineRequests(*service), 1);
    }

    void refreshButtonFetchesWithOverlay() {
        showHome(true);
        openPanel();
        service->clearRequests();
        QSignalSpy loading(&Feedback::instance(), &Feedback::loadingChanged);
        QTest::mouseClick(home->linePanel()->refreshButton(), Qt::LeftButton);
        QCOMPARE(loading.value(0).value(0).toBool(), true);
        QTRY_COMPARE(lineRequests(*service), 1);
        QTRY_VERIFY(!Feedback::instance().loadingVisible());
    }

    void modeDropDownSelectsTheMode() {
        showHome(false);
        QComboBox* mode = home->modeSelector();
        QCOMPARE(mode->count(), 2);
        QCOMPARE(mode->itemText(0), QStringLiteral("Auto mode"));
        QCOMPARE(mode->itemText(1), QStringLiteral("Global mode"));
        QCOMPARE(mode->currentData().toString(), QStringLiteral("auto"));
        mode->setFocus();
        QTest::keyClick(mode, Qt::Key_Down);
        QCOMPARE(state->mode(), QStringLiteral("global"));
        QCOMPARE(Preferences::instance().getString(PrefKeys::API_USER_CONNECTION_MODE),
                 QStringLiteral("global"));
        QTest::keyClick(mode, Qt::Key_Up);
        QCOMPARE(state->mode(), QStringLiteral("auto"));

        // Focus shows on the closed drop-down as a lighter ground behind its text.
        const auto corner = [mode] {
            return mode->grab().toImage().pixelColor(2, mode->height() / 2);
        };
        mode->clearFocus();
        const QColor plain = corner();
        mode->setFocus();
        QVERIFY(mode->hasFocus());
        QVERIFY2(corner().lightness() > plain.lightness(), "no focus ground");

        // The opened list is styled down to its rows (28 px high, not the menu's own rows).
        mode->showPopup();
        QTRY_VERIFY(mode->view()->isVisible());
        QCOMPARE(mode->view()->visualRect(mode->model()->index(1, 0)).height(), 28);
        mode->hidePopup();
    }

    // The title bar's icon is drawn at the scale the screen asks for, as the drawing itself.
    void networkCheckIconIsItsDrawingAtEveryScale() {
        showHome(false);
        const QIcon icon = home->networkCheckButton()->icon();
        for (qreal dpr : {1.0, 2.0, 1.5}) {
            const QImage shown = icon.pixmap(QSize(16, 16), dpr)
                                     .toImage()
                                     .convertToFormat(QImage::Format_ARGB32_Premultiplied);
            const QImage drawn =
                Icons::pixmap(Icons::Home::NetworkCheck, customDarkTheme().icon, 16, dpr)
                    .toImage()
                    .convertToFormat(QImage::Format_ARGB32_Premultiplied);
            QCOMPARE(shown.size(), drawn.size());
            QVERIFY2(shown == drawn, qPrintable(QString::number(dpr)));
            QImage blank(drawn.size(), drawn.format());
            blank.fill(Qt::transparent);
            QVERIFY(drawn != blank);
        }
    }

    void everyControlHasAName() {
        showHome(true);
        openPanel();
        QCOMPARE(accessibleName(home->networkCheckButton()), QStringLiteral("Network check"));
        QCOMPARE(accessibleName(home->linePanel()->refreshButton()), QStringLiteral("Refresh"));
        QVERIFY(!accessibleName(home->modeSelector()).isEmpty());
        QCOMPARE(accessibleName(home->lineSelector()), S().select_line());
        QCOMPARE(accessibleName(home->connectButton()), QStringLiteral("Disconnected"));
    }
};

QTEST_MAIN(TestHomeScreen)
#include "test_home_screen.moc"
