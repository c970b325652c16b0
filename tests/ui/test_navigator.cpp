/*
 * Exercises page navigation in a real MyApp window: the route table, pushing and popping, the back
 * arrow, and paths without a route. The home view lies under the stack of pushed pages: it is
 * current when nothing is pushed, does not count in depth() and cannot be popped. Each test leaves
 * its pages to cleanup(), which pops back to home, and the depth checks rely on starting from
 * there.
 */
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTest>
#include <QToolButton>

#include "app/my_app.h"
#include "app/routes.h"
#include "connection/connection_controller.h"
#include "l10n/current_locale.h"
#include "l10n/s.h"
#include "ui/navigator.h"
#include "ui/page.h"

class TestNavigator : public QObject {
    Q_OBJECT

    CurrentLocale* m_locale = nullptr;
    // Deleted in cleanupTestCase(), before the locale and the controller it was given, which are
    // children of the test object.
    MyApp* m_app = nullptr;

    Navigator* nav() const { return MyApp::navigator(); }
    // A popped page is removed by a deferred delete, which waits for the event loop; a test that
    // runs straight through has to send those events itself before it can see the page gone. The
    // null receiver covers the pending deletes of all objects.
    static void flushDeletes() {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

  private slots:
    void initTestCase() {
        m_locale = new CurrentLocale(this);
        // The home route's page connects through the run's controller.
        m_app = new MyApp(m_locale, new ConnectionController(nullptr, this));
        m_app->resize(1000, 760);
        m_app->show();
        // nav() goes through the static accessor, so this makes sure that it leads to the window
        // under test.
        QVERIFY(MyApp::navigator() == m_app->pageNavigator());
    }
    void cleanupTestCase() { delete m_app; }
    void cleanup() {
        nav()->popToHome();
        flushDeletes();
    }

    // The whole list is compared, so adding, removing or moving a route fails here until the
    // expected list is changed with it.
    void tableHasTheTenNamesInOrder() {
        QStringList paths;
        for (const RouteItem& r : routes()) paths << r.path;
        QCOMPARE(paths,
                 QStringList({"/home", "/account", "/sign_in", "/sign_up", "/change_password",
                              "/reset_password", "/setting", "/devices", "/about", "/log"}));
    }

    void pushBuildsAFreshPageOfItsClass_data() {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("className");
        QTest::addColumn<QString>("titleKey");
        // `/home` can be pushed like the others: it gives a new Home page above the home view,
        // back arrow included.
        QTest::newRow("home") << "/home"
                              << "Home"
                              << "app_name";
        QTest::newRow("account") << "/account"
                                 << "Account"
                                 << "Account";
        QTest::newRow("sign_in") << "/sign_in"
                                 << "SignIn"
                                 << "Sign_in";
        QTest::newRow("sign_up") << "/sign_up"
                                 << "SignUp"
                                 << "Sign_up";
        QTest::newRow("change_password") << "/change_password"
                                         << "ChangePassword"
                                         << "Change_password";
        QTest::newRow("reset_password") << "/reset_password"
                                        << "ResetPassword"
                                        << "reset_password";
        QTest::newRow("setting") << "/setting"
                                 << "Setting"
                                 << "Setting";
        QTest::newRow("devices") << "/devices"
                                 << "Devices"
                                 << "Devices";
        QTest::newRow("about") << "/about"
                               << "About"
                               << "About";
        QTest::newRow("log") << "/log"
                             << "LogPage"
                             << "Log";
    }
    void pushBuildsAFreshPageOfItsClass() {
        QFETCH(QString, path);
        QFETCH(QString, className);
        QFETCH(QString, titleKey);
        QSignalSpy pushed(nav(), &Navigator::pushed);

        Page* first = nav()->push(path);
        QVERIFY(first);
        // metaObject() names the most derived class that has Q_OBJECT, so a page class without the
        // macro would report its base's name.
        QCOMPARE(QString::fromLatin1(first->metaObject()->className()), className);
        QCOMPARE(first->routePath(), path);
        QCOMPARE(nav()->current(), first);
        QVERIFY(first->isVisible());
        // A pushed page replaces the home view on screen and does not just lie over it.
        QVERIFY(!m_app->homeView()->isVisible());
        QVERIFY(first->backVisible());
        // The expected title is looked up by key, so the check holds whatever language is current.
        QCOMPARE(first->titleText(), S::text(titleKey));

        Page* second = nav()->push(path);
        QVERIFY(second);
        // A second push of the same path builds another page; the one already open is neither
        // reused nor brought forward.
        QVERIFY(second != first);
        QCOMPARE(nav()->depth(), 2);
        QCOMPARE(pushed.count(), 2);
        // The spy was set before the first push, so entry 1 is the second push, and the signal's
        // second argument is the path.
        QCOMPARE(pushed.at(1).at(1).toString(), path);
    }

    void popShowsTheViewBelow() {
        Page* account = nav()->push("/account");
        // Held by QPointer because the page is destroyed during the test and the pointer has to
        // turn null then.
        QPointer<Page> signIn = nav()->push("/sign_in");
        QSignalSpy popped(nav(), &Navigator::popped);
        QSignalSpy closed(signIn.data(), &Page::closed);

        QVERIFY(nav()->pop());
        // Read before flushDeletes(): both signals are sent during pop() itself, while the page
        // object still exists.
        QCOMPARE(closed.count(), 1);
        QCOMPARE(popped.count(), 1);
        QCOMPARE(popped.at(0).at(1).toString(), QStringLiteral("/sign_in"));
        QCOMPARE(nav()->top(), account);
        QVERIFY(account->isVisible());
        flushDeletes();
        QVERIFY(signIn.isNull());

        QVERIFY(nav()->pop());
        QCOMPARE(nav()->current(), m_app->homeView());
        QVERIFY(m_app->homeView()->isVisible());
        // With only the home view left, pop() returns false and changes nothing.
        QVERIFY(!nav()->pop());
        QCOMPARE(nav()->current(), m_app->homeView());
    }

    void backArrowClosesOnlyThePageItBelongsTo() {
        Page* below = nav()->push("/account");
        Page* top = nav()->push("/sign_up");
        // The covered page's arrow must not close the page on top of it.
        emit below->backRequested();
        QCOMPARE(nav()->top(), top);
        // The arrow is drawn when a pushed page first shows it.
        QVERIFY(top->backButton()->isVisible());
        // Having an icon set is not enough; it must also yield a picture at 24 by 24.
        QVERIFY(!top->backButton()->icon().pixmap(24, 24).isNull());
        // ...and styled then: pressed, it shows a light disc, with nothing in its corners.
        QToolButton* back = top->backButton();
        // grab() paints the button anew on each call, so a change of state shows without waiting
        // for a repaint.
        const auto at = [back](int x, int y) { return back->grab().toImage().pixelColor(x, y); };
        // Halfway across and just below the top edge, a point that a disc filling the button
        // reaches; (1, 1) in the corner lies outside such a disc.
        const QColor plainCentre = at(back->width() / 2, 3);
        const QColor plainCorner = at(1, 1);
        // Changes only the pressed look and sends no click, so the page stays open while its
        // pixels are compared.
        back->setDown(true);
        QVERIFY2(at(back->width() / 2, 3).lightness() > plainCentre.lightness(), "no disc");
        QCOMPARE(at(1, 1), plainCorner);
        back->setDown(false);
        // A real click, in contrast to the signal emitted by hand above, shows that the button is
        // wired to close its own page.
        QTest::mouseClick(top->backButton(), Qt::LeftButton);
        QCOMPARE(nav()->top(), below);
    }

    void namesWithoutARouteOpenNothing_data() {
        QTest::addColumn<QString>("path");
        // Shaped like a route but absent from the table, so push() must refuse it as it does any
        // unknown name.
        QTest::newRow("renewal") << "/renewal";
        QTest::newRow("unknown") << "/nowhere";
        QTest::newRow("empty") << "";
        // Paths have to match exactly; a missing slash is not added.
        QTest::newRow("no slash") << "sign_in";
    }
    void namesWithoutARouteOpenNothing() {
        QFETCH(QString, path);
        // With a page already open, a fallback to home would show up as a change, which it would
        // not if the test started on the home view.
        Page* account = nav()->push("/account");
        QSignalSpy pushed(nav(), &Navigator::pushed);
        // Failure is reported by a null page, so a caller has to check the result before using it.
        QCOMPARE(nav()->push(path), nullptr);
        QCOMPARE(nav()->depth(), 1);
        QCOMPARE(nav()->current(), account);
        QCOMPARE(pushed.count(), 0);
    }
};

QTEST_MAIN(TestNavigator)
#include "test_navigator.moc"
