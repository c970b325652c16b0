// The renewal page in the root view against the in-process reference service: the tiles and
// their geometry, the button, the statement, and the payment-method dialog with its icons.
#include <QAccessible>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QtTest>

#include "app/my_app.h"
#include "event/feedback.h"
#include "l10n/app_localization_delegate.h"
#include "l10n/s.h"
#include "pages/renewal/method_icon_cache.h"
#include "pages/renewal/payment_method_dialog.h"
#include "pages/renewal/plan_tiles.h"
#include "pages/renewal/renewal.h"
#include "pages/renewal/renewal_button.h"
#include "pages/renewal/renewal_fixture.h"
#include "pages/renewal/renewal_state.h"
#include "support/fakes.h"
#include "support/keyboard.h"
#include "support/network_watch.h"
#include "support/serve_world.h"
#include "ui/html_fragment_view.h"
#include "ui/loading_overlay.h"
#include "ui/navigator.h"
#include "ui/page.h"
#include "ui/snack_bar_host.h"

using namespace renewal_fixture;

namespace {

// Has to end in exactly the six characters of the closing svg tag: the "over the size cap" row
// chops those off, pads the drawing with spaces and closes it again.
const QByteArray kGoodSvg =
    "<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 8 8\"><rect width=\"8\" "
    "height=\"8\" fill=\"#0a0\"/></svg>";

// One entry of a method list as the service would send it. The "icon" field stays empty and "open"
// stays 1, so cases differ only in label, method code and icon address.
QJsonObject method(const QString& name, const QString& pm, const QString& iconUrl) {
    return {{"name", name}, {"pm", pm}, {"icon", ""}, {"icon_url", iconUrl}, {"open", 1}};
}

}  // namespace

// Drives the real window with mouse and keys and checks both what the widgets show and what the
// service recorded. The service is started once and shared by all cases; init() wipes what a case
// can leave in it and in the singletons, and cleanup() destroys the window. Faults, canned replies
// and the sign-in are set before open(), because the page starts asking as soon as it exists.
class TestRenewalPage : public QObject {
    Q_OBJECT
    TestWorld world{71};
    // Members are destroyed in reverse order, so the window goes before the service it talks to,
    // and the service before the world it was started from.
    std::unique_ptr<ReferenceService> service;
    std::unique_ptr<MyApp> root;
    // Raised before each signIn(), so no two sign-ins of the run pass the same number to a service
    // that outlives the cases.
    int accounts = 0;

    QString origin() const { return QStringLiteral("http://%1:5087").arg(world.host1()); }
    // Valid only between open() and cleanup(). The cast gives null if the home view is not a
    // Renewal, and the helpers below dereference the result directly.
    Renewal* page() const { return qobject_cast<Renewal*>(root->homeView()); }
    QList<PlanTile*> tiles() const { return page()->tiles()->tiles(); }
    // The default size feeds the expected numbers: a tile is 1000 / 5 = 200 px wide, and the
    // dialog's list may be at most 760 * 0.4 = 304 px high.
    void open(int width = 1000, int height = 760) {
        root = std::make_unique<MyApp>();
        root->resize(width, height);
        root->show();
        // Visibility checks, childAt() and simulated clicks need a window that is really on
        // screen, so nothing continues until it is exposed.
        QVERIFY(QTest::qWaitForWindowExposed(root.get()));
    }
    // The start for cases that index tiles or press the button: the tile list is empty and the
    // button hidden until the first load has ended. Cases that look at the earlier state call
    // open() instead.
    void openLoaded() {
        open();
        QTRY_VERIFY(page()->state()->ready());
    }
    // Presses "Renewal" and waits for the dialog.
    PaymentMethodDialog* pressRenewal() {
        QTest::mouseClick(page()->renewalButton(), Qt::LeftButton);
        // The dialog appears only after the method list has come back from the service, so the
        // click alone is not enough. The result is null when it never comes, which is why callers
        // verify the pointer first.
        if (!QTest::qWaitFor([&] { return page()->methodDialog() != nullptr; }, 15000)) {
            // qFail() is called directly because the QVERIFY and QFAIL macros return without a
            // value, which does not compile in a function that returns a pointer.
            QTest::qFail("no payment-method dialog", __FILE__, __LINE__);
            return nullptr;
        }
        return page()->methodDialog();
    }
    // childAt() gives the deepest visible child at a point, so the hit may be a label or button
    // inside w; that counts as w being on top. Only the centre of w is probed, so something
    // covering just an edge goes unnoticed.
    bool isOnTop(QWidget* w) const {
        QWidget* hit = root->childAt(w->mapTo(root.get(), w->rect().center()));
        return hit && (hit == w || w->isAncestorOf(hit));
    }

  private slots:
    void initTestCase() {
        // The expected texts, such as "Plans" and "1 year", are the English ones, so the locale is
        // fixed before any window exists.
        AppLocalizationDelegate::apply({QStringLiteral("en"), QStringLiteral("US")});
        service = serveWorld(world);
        QVERIFY(service);
        // Must be set before open() builds a MyApp, since page() expects the home view to be a
        // Renewal.
        MyApp::setHomeFactory([] { return new Renewal; });
    }
    void init() {
        world.resetPreferences();
        world.urlOpener.opened.clear();
        service->clearFaults();
        service->clearCanned();
        // Request counts are compared with absolute numbers, so requests from earlier cases must
        // not remain.
        service->clearRequests();
        // Long enough to be seen on a loaded machine; reset() drops it between cases.
        Feedback::instance().setSnackDuration(5000);
        // The cache is a singleton that outlives the window. Icons kept from an earlier case would
        // spoil the fetch counts and could hide a failing download.
        MethodIconCache::instance().clear();
        // Puts back the defaults after iconsThatFail(), which lowers both limits.
        MethodIconCache::instance().setLimits(MethodIconCache::kDefaultMaxBytes,
                                              MethodIconCache::kDefaultTimeoutMs);
    }
    void cleanup() {
        // The page goes while the service is still running and before init() changes the shared
        // state for the next case.
        root.reset();
        // Objects released with deleteLater() wait for an event loop. Handling those events here,
        // for all receivers, keeps them from being destroyed in the middle of the next case.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    void beforeAnyPlanArrives() {
        // Set before open(), because the page asks for the plans on its own at start. A request
        // that hangs freezes the page in its state before the first answer.
        service->setFault(ReferenceService::Fault::Hang, kPlanPath);
        open();
        // The page has asked, and what its start queued has run.
        QTRY_COMPARE_WITH_TIMEOUT(requestsTo(*service, kPlanPath), 1, 15000);
        QVERIFY(drainPostedEvents());
        QCOMPARE(page()->plansLabel()->text(), QStringLiteral("Plans"));
        QVERIFY(page()->plansLabel()->isVisible());
        QCOMPARE(tiles().size(), 0);
        // The empty tile area takes no room, so the statement is not pushed down by a gap while
        // the plans are on their way.
        QCOMPARE(page()->tiles()->height(), 0);
        QVERIFY(!page()->renewalButton()->isVisible());
        HtmlFragmentView* statement = page()->statement();
        QVERIFY(statement->isVisible());
        QVERIFY(statement->text().contains(origin() + "/terms.html"));
        QVERIFY(statement->text().contains("padding:0px 15px 20px 15px"));
    }

    void tilesAreFifthsOfTheWindowAndFollowIt() {
        openLoaded();
        QCOMPARE(tiles().size(), 6);
        // 1000 wide: 200 px squares, four to a row in the 960 px column, 15 px between rows.
        for (int i = 0; i < 4; ++i)
            QCOMPARE(tiles().at(i)->geometry(), QRect(i * 200, 0, 200, 200));
        // The fifth tile starts the second row: a fifth 200 px square would end at 1000 px, past
        // the 960 px column. Its top is 200 + 15 = 215.
        QCOMPARE(tiles().at(4)->geometry(), QRect(0, 215, 200, 200));
        // Two rows and one gap: 2 * 200 + 15 = 415.
        QCOMPARE(page()->tiles()->height(), 415);
        root->resize(1300, 760);
        // 1300 / 5 = 260. Polled, since the new layout may settle only after resize() has
        // returned.
        QTRY_COMPARE(tiles().at(0)->size(), QSize(260, 260));
        // Still four to a row, so the fifth tile is at the left edge again, now at 260 + 15 = 275.
        QCOMPARE(tiles().at(4)->geometry(), QRect(0, 275, 260, 260));

        PlanTile* fourth = tiles().at(3);
        // Nothing has been tapped: the fourth plan is the default choice when there are at least
        // four.
        QVERIFY(fourth->isChecked());
        QCOMPARE(fourth->cursor().shape(), Qt::PointingHandCursor);
        QAccessibleInterface* a = QAccessible::queryAccessibleInterface(fourth);
        QVERIFY(a);
        // A screen reader gets price and lifetime as one name, and the highlight as the checked
        // state below.
        QCOMPARE(a->text(QAccessible::Name), QString::fromUtf8("¥99, 1 year"));
        QVERIFY(a->state().checked);
        // A unit the app has no word for is shown as the service sent it, without a plural.
        QCOMPARE(tiles().at(5)->lifetimeText(), QStringLiteral("2 week"));

        QVERIFY(page()->renewalButton()->isVisible());
        QCOMPARE(page()->renewalButton()->size(), QSize(301, 40));
    }

    void tappingATileMovesTheHighlightAndThePurchase() {
        // Needed before the button is pressed: signed out, it leads to the sign-in page and no
        // dialog comes.
        signIn(*service, ++accounts);
        openLoaded();
        QTest::mouseClick(tiles().at(1), Qt::LeftButton);
        QVERIFY(tiles().at(1)->isChecked());
        const QList<PlanTile*> all = tiles();
        // Counting over all tiles also catches a default highlight that stayed on when the new one
        // was set.
        QCOMPARE(std::count_if(all.begin(), all.end(), [](PlanTile* t) { return t->isChecked(); }),
                 1);
        PaymentMethodDialog* dialog = pressRenewal();
        QVERIFY(dialog);
        QTest::mouseClick(dialog->rows().at(0), Qt::LeftButton);
        // The order goes out asynchronously, hence the wait. Position 1 in the service's own list
        // is the plan with pid 2, so the tapped plan was bought and not the default one, pid 4.
        QTRY_COMPARE_WITH_TIMEOUT(orderedPids(*service), QList<qint64>{2}, 10000);
    }

    void signedOutGoesToSignIn() {
        openLoaded();
        // Created after loading has ended, so the page's own start-up requests are not counted.
        const NetworkWatch net;
        QTest::mouseClick(page()->renewalButton(), Qt::LeftButton);
        QTRY_VERIFY(root->pageNavigator()->top());
        QCOMPARE(root->pageNavigator()->top()->routePath(), QStringLiteral("/sign_in"));
        QCOMPARE(Feedback::instance().shownSnacks(), QStringList{S().please_login_first()});
        // Lets calls queued by the click run first; a request they started would otherwise come
        // after the count.
        QVERIFY(drainPostedEvents());
        QCOMPARE(net.started(), 0);  // so no method list can come
        QVERIFY(!page()->methodDialog());
        QCOMPARE(requestsTo(*service, kMethodsPath), 0);
    }

    // A method is picked by a click, or reached with Tab and picked with Space.
    void dialogListsTheMethodsWithIcons_data() {
        QTest::addColumn<bool>("byKeyboard");
        QTest::newRow("click") << false;
        QTest::newRow("keyboard") << true;
    }
    void dialogListsTheMethodsWithIcons() {
        QFETCH(bool, byKeyboard);
        signIn(*service, ++accounts);
        openLoaded();
        PaymentMethodDialog* dialog = pressRenewal();
        QVERIFY(dialog);
        QCOMPARE(dialog->title(), S().select_payment_method());
        QCOMPARE(dialog->card()->accessibleName(), S().select_payment_method());
        QStringList names;
        for (auto* row : dialog->rows()) names << row->text();
        QCOMPARE(names, QStringList({"Alipay", "Wechat Pay", "Credit Card", "UnionPay"}));
        for (auto* row : dialog->rows()) QTRY_VERIFY(row->hasIcon());
        // The cap follows the window: at 760 px the list may take 304 px.
        QVERIFY(dialog->list()->height() <= int(root->height() * 0.4));
        // Listing the methods must not open a payment page; that waits for a choice.
        QVERIFY(!world.urlOpener.opened.size());

        QWidget* third = dialog->rows().at(2);
        if (byKeyboard) {
            // Space acts on the row only if Tab can reach it, so reaching it is a check of its
            // own.
            QVERIFY(tabTo(dialog, third));
            QTest::keyClick(third, Qt::Key_Space);
        } else {
            QTest::mouseClick(third, Qt::LeftButton);
        }
        // The dialog closes once the order is accepted. The browser is checked right after without
        // a wait, so the payment page has to be opened by the time the dialog is gone.
        QTRY_VERIFY_WITH_TIMEOUT(!page()->methodDialog(), 10000);
        QCOMPARE(world.urlOpener.opened.size(), 1);
        QVERIFY(world.urlOpener.opened.first().toString().startsWith(origin() + "/pay/"));
    }

    void rejectedMethodKeepsTheDialog() {
        signIn(*service, ++accounts);
        // The dialog offers whatever the list contains, but the service does not accept "btc" as a
        // method, so the order itself is refused.
        service->setCannedReply(kMethodsPath, 200,
                                QJsonArray{method("Bitcoin", "btc", origin() + "/icons/card.svg")});
        // Holds the order back for 400 ms, long enough to observe the busy layer.
        service->setFault(ReferenceService::Fault::Slow, kOrderPath, 400);
        openLoaded();
        PaymentMethodDialog* dialog = pressRenewal();
        QVERIFY(dialog);
        QCOMPARE(dialog->rows().at(0)->text(), QStringLiteral("Bitcoin"));  // no key: as sent
        QTest::mouseClick(dialog->rows().at(0), Qt::LeftButton);
        // The busy layer shows above the dialog while the order is under way.
        QTRY_VERIFY(root->loadingOverlay()->isVisible());
        QVERIFY(isOnTop(root->loadingOverlay()));
        // The busy layer has to be gone before the snack bar is probed, as both are expected on
        // top in turn.
        QTRY_VERIFY(!Feedback::instance().loadingVisible());
        const QString refused = messageFor("E10020", "E10020");
        QTRY_COMPARE(root->snackBarHost()->text(), refused);
        QVERIFY(isOnTop(root->snackBarHost()));
        // The same object, not a new dialog with the same content, so the user can pick another
        // method at once.
        QVERIFY(page()->methodDialog() == dialog);
        QVERIFY(dialog->isVisible());
        QCOMPARE(world.urlOpener.opened.size(), 0);
        // The keyboard is back in the dialog: Escape closes it.
        QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget*>(dialog));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        QTRY_VERIFY(!page()->methodDialog());
    }

    void closingAsksNothing_data() {
        QTest::addColumn<QString>("how");
        QTest::newRow("Cancel") << "cancel";
        QTest::newRow("Escape") << "escape";
        QTest::newRow("beside the card") << "outside";
    }
    void closingAsksNothing() {
        QFETCH(QString, how);
        signIn(*service, ++accounts);
        openLoaded();
        PaymentMethodDialog* dialog = pressRenewal();
        QVERIFY(dialog);
        QCOMPARE(dialog->cancelButton()->text(), S().cancel());
        // Started once the dialog is open, so fetching the method list is not counted and anything
        // that follows comes from closing.
        const NetworkWatch net;
        if (how == "cancel") QTest::mouseClick(dialog->cancelButton(), Qt::LeftButton);
        if (how == "escape") QTest::keyClick(dialog, Qt::Key_Escape);
        // The dialog widget extends beyond its card: (5, 5) is inside the dialog but beside the
        // card.
        if (how == "outside") QTest::mouseClick(dialog, Qt::LeftButton, {}, QPoint(5, 5));
        QTRY_VERIFY(!page()->methodDialog());
        QVERIFY(drainPostedEvents());
        QCOMPARE(net.started(), 0);
        QCOMPARE(requestsTo(*service, kOrderPath), 0);
    }

    void listHeightIsCapped_data() {
        QTest::addColumn<int>("count");
        QTest::newRow("none") << 0;
        QTest::newRow("two") << 2;
        QTest::newRow("thirty") << 30;
    }
    void listHeightIsCapped() {
        QFETCH(int, count);
        signIn(*service, ++accounts);
        QJsonArray many;
        // No icon address, so only the number of rows changes between the cases.
        for (int i = 0; i < count; ++i) many.append(method("Alipay", "alipay", QString()));
        service->setCannedReply(kMethodsPath, 200, many);
        openLoaded();
        PaymentMethodDialog* dialog = pressRenewal();
        QVERIFY(dialog);
        QCOMPARE(dialog->rows().size(), count);
        QVERIFY(dialog->cancelButton()->isVisible());
        const int cap = int(root->height() * 0.4);
        // The row's own size hint is used, so the expected height holds for any font. The check on
        // count keeps at(0) from being called on an empty list.
        const int natural = count ? count * dialog->rows().at(0)->sizeHint().height() : 0;
        // Without methods the list is hidden altogether, while the cancel button still offers a
        // way out.
        if (count == 0) {
            QVERIFY(!dialog->list()->isVisible());
        } else if (natural <= cap) {
            QCOMPARE(dialog->list()->height(), natural);
        } else {
            QCOMPARE(dialog->list()->height(), cap);
            // A range above zero shows that the rows cut off by the cap can be scrolled to.
            QVERIFY(dialog->list()->verticalScrollBar()->maximum() > 0);
            // A smaller window shrinks the list with it.
            root->resize(1000, 500);
            // 500 * 0.4 = 200.
            QTRY_COMPARE(dialog->list()->height(), 200);
        }
    }

    // Icons that cannot be had leave their row without one; the others still arrive.
    void iconsThatFail_data() {
        QTest::addColumn<QString>("path");  // served by the service unless it has a scheme
        QTest::addColumn<QByteArray>("type");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("shown");
        QTest::newRow("garbage") << "/icons/x1.svg" << QByteArray("image/svg+xml")
                                 << QByteArray("\x01\x02garbage\xff") << false;
        QTest::newRow("html") << "/icons/x2.svg" << QByteArray("text/html")
                              << QByteArray("<html><body>hi</body></html>") << false;
        QTest::newRow("unclosed svg")
            << "/icons/x3.svg" << QByteArray("image/svg+xml")
            << QByteArray("<svg xmlns=\"http://www.w3.org/2000/svg\"><rect") << false;
        // A valid drawing apart from its length: 8000 spaces before the closing tag take it past
        // the 4096 bytes allowed in this test, so size alone decides.
        QTest::newRow("over the size cap")
            << "/icons/x4.svg" << QByteArray("image/svg+xml")
            << kGoodSvg.chopped(6) + QByteArray(8000, ' ') + "</svg>" << false;
        // The one row that shows an icon: the limit is on the bytes downloaded, not on the size
        // the drawing claims.
        QTest::newRow("huge canvas, small file")
            << "/icons/x5.svg" << QByteArray("image/svg+xml")
            << QByteArray(
                   "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"1000000000\" "
                   "height=\"1000000000\"><rect width=\"1000000000\" height=\"1000000000\" "
                   "fill=\"#00f\"/></svg>")
            << true;
        // An empty body means that no page is canned for the path; here the name makes the test
        // set a hang fault on it.
        QTest::newRow("never answers")
            << "/icons/hang.svg" << QByteArray() << QByteArray() << false;
        QTest::newRow("missing") << "/icons/none.svg" << QByteArray() << QByteArray() << false;
        QTest::newRow("javascript")
            << "javascript:alert(1)" << QByteArray() << QByteArray() << false;
        QTest::newRow("file") << "file:///etc/hostname" << QByteArray() << QByteArray() << false;
    }
    void iconsThatFail() {
        QFETCH(QString, path);
        QFETCH(QByteArray, type);
        QFETCH(QByteArray, body);
        QFETCH(bool, shown);
        // Small limits keep the rows short: 4096 bytes, and 500 ms before an icon that never
        // answers is given up.
        MethodIconCache::instance().setLimits(4096, 500);
        signIn(*service, ++accounts);
        if (!body.isEmpty()) service->setCannedPage(path, type, body);
        if (path.endsWith("hang.svg")) service->setFault(ReferenceService::Fault::Hang, path);
        // Only paths of the service get its address in front; "javascript:" and "file:" addresses
        // are passed on untouched.
        const QString url = path.startsWith('/') ? origin() + path : path;
        service->setCannedReply(
            kMethodsPath, 200,
            QJsonArray{method("Alipay", "alipay", url),
                       method("CreditCard", "card", origin() + "/icons/card.svg")});
        openLoaded();
        PaymentMethodDialog* dialog = pressRenewal();
        QVERIFY(dialog);
        QTRY_VERIFY(dialog->rows().at(1)->hasIcon());
        // The address becomes known when its attempt has ended, even in failure. Without this wait
        // a missing icon could just mean that it had not arrived yet.
        QTRY_VERIFY_WITH_TIMEOUT(MethodIconCache::instance().known(url), 3000);
        QCOMPARE(dialog->rows().at(0)->hasIcon(), shown);
        dialog->rows().at(0)->grab();  // drawing the row never fails either way
        // The dialog still works: the first method orders.
        QTest::mouseClick(dialog->rows().at(0), Qt::LeftButton);
        // On a timeout the message lists the snacks shown and the number of orders sent, which
        // tells a click that did nothing from an order that was refused.
        QTRY_VERIFY2_WITH_TIMEOUT(
            !page()->methodDialog(),
            qPrintable(Feedback::instance().shownSnacks().join(" | ") +
                       " orders: " + QString::number(requestsTo(*service, kOrderPath))),
            10000);
        QCOMPARE(world.urlOpener.opened.size(), 1);
    }

    void eachIconAddressIsFetchedOncePerRun() {
        signIn(*service, ++accounts);
        openLoaded();
        // The second round opens a new dialog for the same addresses, and its icons must come
        // without another request.
        for (int round = 0; round < 2; ++round) {
            PaymentMethodDialog* dialog = pressRenewal();
            QVERIFY(dialog);
            for (auto* row : dialog->rows()) QTRY_VERIFY(row->hasIcon());
            QTest::mouseClick(dialog->cancelButton(), Qt::LeftButton);
            QTRY_VERIFY(!page()->methodDialog());
        }
        int iconRequests = 0;
        for (const auto& r : service->requests()) iconRequests += r.path.startsWith("/icons/");
        // Four methods with one icon each: four requests over both rounds, not eight. The cache's
        // own counter has to agree with what the service saw.
        QCOMPARE(iconRequests, 4);
        QCOMPARE(MethodIconCache::instance().fetchesStarted(), 4);
    }
};

QTEST_MAIN(TestRenewalPage)
#include "test_renewal_page.moc"
