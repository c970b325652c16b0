/*
 * Drives the account screen in a shown window against a local reference service and checks what it
 * displays, stores and requests. A test stages the preferences, accounts and faults it needs
 * before open(), which pushes the page and starts counting its finished exchanges. settle(n) waits
 * on that running total: a signed-out page ends one exchange after opening (the notices), a
 * signed-in one two (notices and user record), and later clicks add to it. One fixture and one
 * window serve the whole run, so init() resets them before each test and each data row.
 */
#include <QAccessible>
#include <QJsonArray>
#include <QJsonObject>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QSignalSpy>
#include <QToolButton>
#include <QtTest>
#include <ctime>

#include "connection/utils.h"
#include "event/app_config.h"
#include "event/events.h"
#include "event/feedback.h"
#include "http/model/json_read.h"
#include "http/session.h"
#include "pages/account/account.h"
#include "pages/account/account_card.h"
#include "pages/account/account_fixture.h"
#include "pages/account/account_state.h"
#include "pages/account/notice_tile.h"
#include "pages/account/referral_dialog.h"
#include "pages/account/text_icon_row.h"
#include "pages/sign_in/sign_in.h"
#include "support/keyboard.h"
#include "support/network_watch.h"
#include "ui/html_fragment_view.h"

namespace {

// requestsTo() compares paths for exact equality, so this must match what the page requests; with
// a different string the checks for zero requests would pass without proving anything.
const QString kInfo = QStringLiteral("/api/v1/user/info");
const QString kNotice = QStringLiteral("/api/v1/user/notice");

// Counts paint events of one widget.
class PaintCounter : public QObject {
  public:
    // The filter sees only events sent to w itself, not those of its children or parent. Qt drops
    // the filter when the counter is destroyed, so a local counter may go out of scope before the
    // widget.
    explicit PaintCounter(QWidget* w) { w->installEventFilter(this); }
    int count = 0;

  protected:
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() == QEvent::Paint) ++count;
        // Returning false lets the event go on to the widget, which therefore still paints
        // normally while being counted.
        return false;
    }
};

}  // namespace

class TestAccountPage : public QObject {
    Q_OBJECT
    AccountFixture fx{60};
    // The navigator's stack holds the page, not this class; the QPointer turns null once the page
    // is deleted, and open() points it at the new one.
    QPointer<Account> page;
    std::unique_ptr<QSignalSpy> finished;

    // The spy is replaced on each call, so the count settle() reads starts at zero for every
    // opened page. It is attached after push() has returned and so relies on exchanges ending
    // later, in the event loop.
    Account* open() {
        page = qobject_cast<Account*>(fx.nav()->push(QStringLiteral("/account")));
        finished = std::make_unique<QSignalSpy>(page->state(), &AccountState::requestFinished);
        return page;
    }
    // Waits until `n` exchanges of the page's state have ended.
    bool settle(int n) {
        // The total is cumulative since open(), not since the last wait: after settle(2), one
        // further request is awaited with settle(3). Failed exchanges count too, which lets the
        // fault tests wait the same way. False means 15 seconds passed without reaching n.
        return QTest::qWaitFor([&] { return finished->count() >= n; }, 15000);
    }
    AccountCard* card() const { return page->card(); }
    bool signedInLook() const {
        return card()->emailLabel()->isVisible() && !card()->signInRow()->isVisible() &&
               card()->refreshButton()->isVisible() && page->menuButton()->isVisible();
    }
    // Not the plain negation of signedInLook(): every widget must have switched, so a half-updated
    // page satisfies neither. isVisible() also needs all ancestors shown, so both helpers depend
    // on the window being up.
    bool signedOutLook() const {
        return !card()->emailLabel()->isVisible() && card()->signInRow()->isVisible() &&
               !card()->refreshButton()->isVisible() && !page->menuButton()->isVisible() &&
               card()->expiryLabel()->text() == QLatin1String("Please login");
    }
    QStringList tileTitles() const {
        QStringList out;
        for (NoticeTile* t : page->noticeTiles()) out << t->header()->text();
        return out;
    }
    // Takes the text from a real refresh instead of building it here, so a later comparison with
    // the service's answer can come out identical. The e-mail must be that of the latest
    // newAccount(), because signIn() stores the uid of that one. The user is still signed in on
    // return, and callers rely on it.
    QString serverRecordText(const QString& email) {
        // The record exactly as the client stores it after a refresh.
        fx.signIn(email);
        open();
        // QVERIFY contains a bare return, which would not compile in a function returning QString;
        // the lambda gives it a void function to leave. A failure is recorded but execution goes
        // on here, so the caller checks the text it gets.
        [&] { QVERIFY(settle(2)); }();
        const QString text =
            Preferences::instance().getString(PrefKeys::API_USER_INFO).value_or("");
        fx.nav()->popToHome();
        return text;
    }
    // The dialog appears only after the service has answered, so this waits for the page to hold
    // one. It returns null if none turns up in 15 seconds, and callers must check for that.
    ReferralDialog* openReferral() {
        QTest::mouseClick(card()->referralButton(), Qt::LeftButton);
        if (!QTest::qWaitFor([&] { return page->referralDialog() != nullptr; }, 15000))
            return nullptr;
        return page->referralDialog();
    }

  private slots:
    void initTestCase() {
        // A fixed zone eight hours east of UTC without daylight saving.
        qputenv("TZ", "CST-8");
        // Makes the C library reread TZ, and has to come before any expiry is formatted. POSIX
        // counts the offset westward, so the minus sign in the value means east: midnight UTC is
        // shown as 08:00.
        tzset();
        QVERIFY(fx.start());
    }
    // The reset pops the old pages and delivers their deferred deletes before it clears
    // preferences, recorded links and requests, so a page from the previous test is gone before
    // the new state is laid down. Accounts on the service survive it.
    void init() { fx.reset(); }

    void firstStartSignedOutWithoutCache() {
        open();
        QVERIFY(signedOutLook());
        QVERIFY(page->noticeTiles().isEmpty());
        // Without a signed-in user the notices are the only exchange; waiting for a second would
        // time out.
        QVERIFY(settle(1));
        QCOMPARE(tileTitles(),
                 QStringList({"Welcome to Vantiro VPN", "New lines in Singapore and Frankfurt"}));
        for (NoticeTile* t : page->noticeTiles())
            QVERIFY(!t->expanded() && !t->body()->isVisible());
        QVERIFY(Preferences::instance().contains(PrefKeys::API_USER_NOTIFICATIONS));
        QCOMPARE(fx.requestsTo(kInfo), 0);
        QVERIFY(signedOutLook());
    }

    // The cached record shows before the answer; only a differing answer is written and drawn.
    void cachedRecordThenAnswer_data() {
        QTest::addColumn<bool>("stale");
        QTest::newRow("identical answer") << false;
        QTest::newRow("changed answer") << true;
    }
    // Both rows get the same answer from the service and differ only in the cache. In the stale
    // row the cached end is 3600 seconds later, so the card starts at 09:00 and must move to
    // 08:00; in the other it stays at 08:00 throughout.
    void cachedRecordThenAnswer() {
        QFETCH(bool, stale);
        const QString email = fx.newAccount(1893456000);  // 2030-01-01 00:00 UTC
        QString cached = serverRecordText(email);
        QVERIFY(cached.contains(email));
        if (stale) cached.replace(QStringLiteral("1893456000"), QStringLiteral("1893459600"));
        Preferences::instance().setString(PrefKeys::API_USER_INFO, cached);
        // The delay keeps the record's answer away long enough to look at the cached card, and
        // makes the notices finish first, which the waits below count on.
        fx.service->setFault(ReferenceService::Fault::Slow, kInfo, 600);

        open();
        // Created after open(), so the drawing of the cached record is not counted.
        QSignalSpy redraws(page->state(), &AccountState::changed);
        QCOMPARE(card()->emailLabel()->text(), email);
        QCOMPARE(card()->expiryLabel()->text(),
                 stale ? QStringLiteral("Expired at 2030-01-01 09:00")
                       : QStringLiteral("Expired at 2030-01-01 08:00"));
        QVERIFY(signedInLook());
        QVERIFY(settle(1));  // the notices
        // Delivers paints still pending from opening the page; otherwise they would be charged to
        // the counter installed next. The write count is likewise read only now, after the notices
        // exchange, so that storing notices cannot affect the difference.
        QCoreApplication::processEvents();
        PaintCounter paints(card()->emailLabel());
        const quint64 writes = Preferences::instance().writeCount();
        const int redrawsBefore = redraws.count();
        QVERIFY(settle(2));
        QVERIFY(NetworkWatch().settle());  // and the redraw and repaint it may have queued

        QCOMPARE(Preferences::instance().writeCount() - writes, quint64(stale ? 1 : 0));
        QCOMPARE(redraws.count() - redrawsBefore, stale ? 1 : 0);
        // An identical answer must not even repaint the label. The stale row makes no claim about
        // paints, since a redraw is expected there.
        if (!stale) QCOMPARE(paints.count, 0);
        QCOMPARE(card()->expiryLabel()->text(), QStringLiteral("Expired at 2030-01-01 08:00"));
    }

    // A refresh that brings a changed record says so, so that the home screen's notice follows
    // the end it carries (a renewal paid in the browser); the same record again, nothing. The
    // sign-in values stay as sign-in stored them.
    void refreshAnnouncesANewRecord() {
        const QString email = fx.newAccount(1893456000);
        fx.signIn(email);
        // Puts the sign-in value one day behind the account's real end, so the two sources can be
        // told apart: after the refresh Session::expiryAt() must give 1893456000 while this
        // preference still holds 1893369600.
        Preferences::instance().setInt(PrefKeys::API_USER_EXPIRED_AT, 1893456000 - 86400);
        int announced = 0;
        QObject listener;
        AppConfig::GLOBAL_EVENT_BUS().on<UserExpiryChangedEvent>(&listener, [&] { ++announced; });
        open();
        QVERIFY(settle(2));
        QVERIFY(drainPostedEvents());
        QCOMPARE(announced, 1);
        QCOMPARE(Session::expiryAt(), std::optional<qint64>(1893456000));
        QCOMPARE(Preferences::instance().getInt(PrefKeys::API_USER_EXPIRED_AT),
                 std::optional<qint64>(1893456000 - 86400));
        fx.nav()->popToHome();

        open();
        QVERIFY(settle(2));
        QVERIFY(drainPostedEvents());
        // The counter is never reset, so a total still at 1 shows that the second refresh, which
        // brought the same record, announced nothing.
        QCOMPARE(announced, 1);
    }

    // What the card shows for stored records, good and bad, before any answer.
    void cardForStoredRecord_data() {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("email");
        QTest::addColumn<QString>("expiry");
        // The date in this row lies in 2030, so the message can only come from the expired flag.
        QTest::newRow("expired wins over the date")
            << R"({"email":"a@x.test","expired_at":1893456000,"expired":true})"
            << "a@x.test"
            << "Account has expired, please renew before using.";
        // Zero is a real time here and not a missing one: the epoch falls at 08:00 in the test's
        // zone. The next row, with the field absent, shows no date at all.
        QTest::newRow("expired_at 0 in local time")
            << R"({"email":"a@x.test","expired_at":0,"expired":false})"
            << "a@x.test"
            << "Expired at 1970-01-01 08:00";
        QTest::newRow("no expired_at shows no date") << R"({"email":"a@x.test"})"
                                                     << "a@x.test"
                                                     << "";
        QTest::newRow("no email is the signed-out look") << R"({"expired_at":0})"
                                                         << ""
                                                         << "Please login";
        QTest::newRow("wrong type is not shown") << R"({"email":7,"expired_at":"soon"})"
                                                 << ""
                                                 << "Please login";
        QTest::newRow("not JSON") << "{\"email\":"
                                  << ""
                                  << "Please login";
        QTest::newRow("not an object") << R"(["a@x.test"])"
                                       << ""
                                       << "Please login";
    }
    void cardForStoredRecord() {
        QFETCH(QString, stored);
        QFETCH(QString, email);
        QFETCH(QString, expiry);
        // Every row has valid sign-in values, so a signed-out look can only be caused by the
        // stored record.
        fx.signIn(fx.newAccount());
        Preferences::instance().setString(PrefKeys::API_USER_INFO, stored);
        // With the refresh failing, no answer can replace the stored text, and the same row also
        // shows that an error leaves both card and store alone.
        fx.service->setFault(ReferenceService::Fault::Status500, kInfo);
        open();
        QCOMPARE(card()->emailLabel()->text(), email);
        QCOMPARE(card()->expiryLabel()->text(), expiry);
        QCOMPARE(page->menuButton()->isVisible(), !email.isEmpty());
        QVERIFY(settle(2));
        // A failed refresh keeps what is shown and stores nothing.
        QCOMPARE(card()->expiryLabel()->text(), expiry);
        QCOMPARE(Preferences::instance().getString(PrefKeys::API_USER_INFO), stored);
    }

    void refreshIconShowsOverlayUntilAnswer() {
        fx.signIn(fx.newAccount());
        open();
        QVERIFY(settle(2));
        // Set only after the two opening exchanges have ended, so it delays just the request from
        // the click and leaves time to see the overlay. That request is the third exchange and the
        // second one to kInfo.
        fx.service->setFault(ReferenceService::Fault::Slow, kInfo, 300);
        QTest::mouseClick(card()->refreshButton(), Qt::LeftButton);
        QVERIFY(Feedback::instance().loadingVisible());
        QVERIFY(settle(3));
        QVERIFY(!Feedback::instance().loadingVisible());
        QCOMPARE(fx.requestsTo(kInfo), 2);
    }

    void referralHours_data() {
        QTest::addColumn<qint64>("seconds");
        QTest::addColumn<QString>("line");
        QTest::newRow("none") << qint64(0) << "Recevied: 0.00 hours";
        QTest::newRow("one hour") << qint64(3600) << "Recevied: 1.00 hours";
        // Seconds are shown as hours with two decimals: 5400 / 3600 = 1.50.
        QTest::newRow("an hour and a half") << qint64(5400) << "Recevied: 1.50 hours";
    }
    void referralHours() {
        QFETCH(qint64, seconds);
        QFETCH(QString, line);
        const QString email = fx.newAccount();
        fx.service->setReferralRecord(email, 2, seconds);
        fx.signIn(email);
        open();
        QVERIFY(settle(2));
        ReferralDialog* dialog = openReferral();
        QVERIFY(dialog);
        QVERIFY(!Feedback::instance().loadingVisible());
        QCOMPARE(dialog->title(), QStringLiteral("Referral"));
        QCOMPARE(dialog->lines(),
                 QStringList({"Invite a friend: you both get a day of service for free.",
                              "Referred: 2", line}));
        dialog->dismiss();
    }

    // Each action closes the dialog, clicked or reached with Tab and pressed with Space; the
    // copies put plain text on the clipboard and say so.
    void referralActions_data() {
        QTest::addColumn<QString>("action");
        QTest::addColumn<QString>("copiedPrefix");
        QTest::addColumn<bool>("byKeyboard");
        const QString link = QStringLiteral("http://127.0.0.60:5087/home.html?aff=");
        for (bool keys : {false, true}) {
            const char* how = keys ? ", keyboard" : ", click";
            // The prefix column also says whether a copy is expected at all: a literal gives a
            // non-null QString, while the cancel rows pass a null QString(), and the test tells
            // them apart with isNull(). The loop yields six rows, such as "copy link, keyboard".
            QTest::addRow("copy code%s", how) << "referralCopyCode"
                                              << "" << keys;
            QTest::addRow("copy link%s", how) << "referralCopyLink" << link << keys;
            QTest::addRow("cancel%s", how) << "referralCancel" << QString() << keys;
        }
    }
    void referralActions() {
        QFETCH(QString, action);
        QFETCH(QString, copiedPrefix);
        QFETCH(bool, byKeyboard);
        fx.signIn(fx.newAccount());
        open();
        QVERIFY(settle(2));
        // A QPointer, because the action destroys the dialog; the wait below ends when it becomes
        // null.
        QPointer<ReferralDialog> dialog = openReferral();
        QVERIFY(dialog);
        auto* button = dialog->findChild<QPushButton*>(action);
        QVERIFY(button && button->cursor().shape() == Qt::PointingHandCursor);
        if (byKeyboard) {
            QVERIFY(tabTo(dialog, button));
            QTest::keyClick(button, Qt::Key_Space);
        } else {
            QTest::mouseClick(button, Qt::LeftButton);
        }
        QTRY_VERIFY(!dialog);
        const QString code = page->state()->user().invite_code.value_or("");
        QVERIFY(!code.isEmpty());
        if (copiedPrefix.isNull()) {
            QVERIFY(fx.world.clipboard.texts.isEmpty());
            QVERIFY(Feedback::instance().shownSnacks().isEmpty());
        } else {
            // The whole list is compared, so a second copy or any extra text fails as well. For
            // the link rows the expected text is the prefix followed directly by the user's invite
            // code.
            QCOMPARE(fx.world.clipboard.texts, QStringList{copiedPrefix + code});
            QCOMPARE(Feedback::instance().shownSnacks(), QStringList{"Copy successfully"});
        }
    }

    void referralFailureShowsNoDialog() {
        fx.signIn(fx.newAccount());
        open();
        QVERIFY(settle(2));
        fx.service->setFault(ReferenceService::Fault::Drop, QStringLiteral("/api/v1/user/invite"));
        QTest::mouseClick(card()->referralButton(), Qt::LeftButton);
        // The dropped request still ends as the third exchange. Waiting for it matters, because
        // before then the missing dialog would prove nothing.
        QVERIFY(settle(3));
        QVERIFY(!page->referralDialog());
        QVERIFY(!Feedback::instance().loadingVisible());
    }

    void signOutAndInAgain() {
        const QString email = fx.newAccount();
        fx.signIn(email);
        open();
        QVERIFY(settle(2));
        QVERIFY(signedInLook());
        QCOMPARE(page->noticeTiles().size(), 2);
        QCOMPARE(page->menu()->actions().at(0)->text(), QStringLiteral("Change password"));

        // The menu opens from a click and from the button's accessible action alike, without
        // holding the event loop.
        QTest::mouseClick(page->menuButton(), Qt::LeftButton);
        QTRY_VERIFY(page->menu()->isVisible());
        // Closed before the second attempt, so that the menu being visible again can only be due
        // to the accessible action.
        page->menu()->close();
        QAccessibleInterface* button = QAccessible::queryAccessibleInterface(page->menuButton());
        button->actionInterface()->doAction(button->actionInterface()->actionNames().first());
        QTRY_VERIFY(page->menu()->isVisible());
        page->menu()->close();
        page->menu()->actions().at(1)->trigger();  // Sign out
        QTRY_VERIFY(signedOutLook());
        QVERIFY(!Utils::islogin());
        // Signing out removes the user's data from the card but leaves the notices in place.
        QCOMPARE(page->noticeTiles().size(), 2);

        fx.signIn(email);
        // signIn() only writes preferences; it is this event that tells the open page to show the
        // user again.
        AppConfig::GLOBAL_EVENT_BUS().fire<UserLoggedInEvent>();
        QTRY_VERIFY(signedInLook());
        QCOMPARE(card()->emailLabel()->text(), email);
    }

    // A refresh still under way when the user signs out must not bring the record back.
    void answerAfterSignOutIsDropped() {
        fx.signIn(fx.newAccount());
        fx.service->setFault(ReferenceService::Fault::Slow, kInfo, 400);
        open();
        QVERIFY(settle(1));  // the notices
        Utils::logout();
        QTRY_VERIFY(signedOutLook());
        // The late answer still counts as an ended exchange although its content is discarded, so
        // this wait guarantees that it has arrived before the look and the store are checked
        // again.
        QVERIFY(settle(2));
        QVERIFY(NetworkWatch().settle());
        QVERIFY(signedOutLook());
        QVERIFY(!Preferences::instance().contains(PrefKeys::API_USER_INFO));
    }

    void changePasswordEntryOpensItsPage() {
        fx.signIn(fx.newAccount());
        open();
        QVERIFY(settle(2));
        page->menu()->actions().at(0)->trigger();
        QVERIFY(fx.nav()->top());
        QCOMPARE(fx.nav()->top()->routePath(), QStringLiteral("/change_password"));
    }

    void returnFromSignInRefreshesWhenSignedIn() {
        open();
        QVERIFY(settle(1));
        QTest::mouseClick(card()->signInRow(), Qt::LeftButton);
        QVERIFY(qobject_cast<SignIn*>(fx.nav()->top()));
        const QString email = fx.newAccount();
        // The values are stored without firing UserLoggedInEvent, so the refresh has to come from
        // returning to the page. It is the second exchange after the signed-out notices, and the
        // first to kInfo.
        fx.signIn(email);
        fx.nav()->pop();
        QVERIFY(settle(2));
        QCOMPARE(fx.requestsTo(kInfo), 1);
        QCOMPARE(card()->emailLabel()->text(), email);
    }

    void supportOpensChatPageInBrowser() {
        open();
        QTest::mouseClick(card()->supportButton(), Qt::LeftButton);
        QCOMPARE(fx.world.urlOpener.opened, QList<QUrl>{QUrl(fx.world.deployment.chatUrl)});
    }

    // A notice's HTML loads nothing and opens only web links.
    void htmlNoticeIsSafe() {
        // The image address points at the reference service itself, so an attempt to load it would
        // appear in the request list checked at the end.
        const QString tracker = QStringLiteral("/track.png");
        fx.service->setNotices(QJsonArray{QJsonObject{
            {"title", "Mixed"},
            {"text",
             QStringLiteral("<div>Hi <a href=\"javascript:alert(1)\">bad</a>"
                            "<img src=\"http://127.0.0.60:5087%1\">"
                            "<script>x()</script> <a href=\"https://ok.test/\">ok</a></div>")
                 .arg(tracker)}}});
        open();
        QVERIFY(settle(1));
        QCOMPARE(page->noticeTiles().size(), 1);
        NoticeTile* tile = page->noticeTiles().first();
        QTRY_VERIFY(tile->header()->isVisible());  // tiles show once the layout has run
        QTest::mouseClick(tile->header(), Qt::LeftButton);
        QVERIFY(tile->expanded() && tile->body()->isVisible());
        const QString shown = tile->body()->text();
        QVERIFY(!shown.contains("javascript") && !shown.contains("img") && !shown.contains("x()"));
        // Emitted by hand because the link is no longer in the shown text: the handler must refuse
        // the scheme on its own, not rely on the markup having been filtered.
        emit tile->body()->linkActivated(QStringLiteral("javascript:alert(1)"));
        QVERIFY(fx.world.urlOpener.opened.isEmpty());
        emit tile->body()->linkActivated(QStringLiteral("https://ok.test/"));
        QCOMPARE(fx.world.urlOpener.opened, QList<QUrl>{QUrl("https://ok.test/")});
        QVERIFY(NetworkWatch().settle());  // a fetch of the image would have reached the service
        QCOMPARE(fx.requestsTo(tracker), 0);
    }

    // Stored notices show what can be read; an unreadable answer is not stored.
    void badNotices_data() {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QStringList>("shownFromStore");
        // A title that is not a string drops only its own element, whereas a missing text does
        // not: "C" has none and still gets a tile.
        QTest::newRow("one bad element dropped")
            << R"([{"title":"A","text":"<p>a</p>"},{"title":5},{"title":"C"}])"
            << QStringList{"A", "C"};
        QTest::newRow("not JSON") << "[{" << QStringList{};
        QTest::newRow("not a list") << R"({"title":"A"})" << QStringList{};
    }
    void badNotices() {
        QFETCH(QString, stored);
        QFETCH(QStringList, shownFromStore);
        Preferences::instance().setString(PrefKeys::API_USER_NOTIFICATIONS, stored);
        // The title is a number, which makes the service's answer unreadable; the stored text and
        // the tiles taken from it must both outlast it.
        fx.service->setNotices(QJsonArray{QJsonObject{{"title", 42}}});
        open();
        QCOMPARE(tileTitles(), shownFromStore);
        QVERIFY(settle(1));
        QCOMPARE(tileTitles(), shownFromStore);
        QCOMPARE(Preferences::instance().getString(PrefKeys::API_USER_NOTIFICATIONS), stored);
    }

    void accessibleNamesFollowTheLanguage() {
        fx.signIn(fx.newAccount());
        open();
        QVERIFY(settle(2));
        QCOMPARE(card()->refreshButton()->accessibleName(), QStringLiteral("Refresh"));
        QVERIFY(!page->menuButton()->accessibleName().isEmpty());
        // The open page has to update its texts in place, and by the time setLocale() returns,
        // since the comparisons do not wait.
        fx.locale.setLocale({QStringLiteral("zh"), QStringLiteral("CN")});
        QCOMPARE(card()->refreshButton()->accessibleName(), QStringLiteral("刷新"));
        QCOMPARE(card()->referralButton()->text(), QStringLiteral("邀请有奖"));
        // fx.reset() does not touch the locale, so English is restored here for whatever runs next
        // on the shared fixture.
        fx.locale.setLocale({QStringLiteral("en"), QStringLiteral("US")});
    }
};

// Q_OBJECT is used in a .cpp file, so the generated moc source has to be included after the class
// for its meta-object to be defined.
QTEST_MAIN(TestAccountPage)
#include "test_account_page.moc"
