// The renewal screen's state against the in-process reference service: the plan list with its
// cache and selection, the purchase steps, and what reaches the server and the browser.
#include <QSignalSpy>
#include <QtTest>

#include "connection/utils.h"
#include "event/feedback.h"
#include "http/model/json_read.h"
#include "l10n/app_localization_delegate.h"
#include "l10n/s.h"
#include "pages/renewal/renewal_fixture.h"
#include "pages/renewal/renewal_state.h"
#include "support/fakes.h"
#include "support/network_watch.h"
#include "support/serve_world.h"

using namespace renewal_fixture;

namespace {

// A plan without a pid becomes -1 instead of being skipped, so the result keeps the length and
// positions of the list.
QList<qint64> pidsOf(const QList<Plan>& list) {
    QList<qint64> out;
    for (const Plan& p : list) out << p.pid.value_or(-1);
    return out;
}

// Returns all checked positions, not the first, so comparing with a one-element list also proves
// that no second plan is checked. A missing mark counts as unchecked.
QList<int> checkedPositions(const QList<Plan>& list) {
    QList<int> out;
    for (int i = 0; i < list.size(); ++i) {
        if (list.at(i).checked.value_or(false)) out << i;
    }
    return out;
}

// How the service answers the plan request in firstLoad(). Catalogue changes nothing and lets the
// service send its own plans; Canned and ErrorCode replace the reply; Status500 and Garbage are
// injected faults.
enum class Answer { Catalogue, Canned, ErrorCode, Status500, Garbage };

}  // namespace

// Lets the test data table carry an Answer in a column. The macro has to stand at global scope, so
// it comes after the namespace is closed.
Q_DECLARE_METATYPE(Answer)

class TestRenewalState : public QObject {
    Q_OBJECT
    TestWorld world{70};
    // Declared after world and so destroyed before it.
    std::unique_ptr<ReferenceService> service;
    // Raised before each signIn(), so every sign-in of the run passes a number not used before.
    int accounts = 0;

    // A state created now, waited on until its first load has ended.
    std::unique_ptr<RenewalState> loaded() {
        auto state = std::make_unique<RenewalState>();
        // ready() means that the load has ended, not that it succeeded: failed and unreadable
        // answers get here too. After a timeout the case is marked as failed, but the state is
        // still returned, so callers never receive null.
        if (!QTest::qWaitFor([&] { return state->ready(); }, 15000)) {
            QTest::qFail("the plans never finished loading", __FILE__, __LINE__);
        }
        return state;
    }
    // Runs placeOrder and waits for its verdict.
    std::optional<bool> order(RenewalState& state, const Plan& plan, const QString& pm) {
        // Only the method code is filled in; the order is placed without a name or an icon.
        PaymentMethod method;
        method.pm = pm;
        std::optional<bool> accepted;
        state.placeOrder(plan, method, [&](bool ok) { accepted = ok; });
        // Three outcomes: true for accepted, false for refused, and no value when the callback
        // never came. Callers compare with an optional holding true or false, so silence cannot
        // pass for a refusal.
        if (!QTest::qWaitFor([&] { return accepted.has_value(); }, 15000)) return std::nullopt;
        return accepted;
    }

  private slots:
    void initTestCase() {
        // The expected texts are English; the one case that needs another locale puts this one
        // back.
        AppLocalizationDelegate::apply({QStringLiteral("en"), QStringLiteral("US")});
        service = serveWorld(world);
        QVERIFY(service);
    }
    void init() {
        // The plan cache lives in the preferences, so without this a case would start with the
        // plans of the one before.
        world.resetPreferences();
        world.urlOpener.opened.clear();
        service->clearFaults();
        service->clearCanned();
        service->clearRequests();
    }

    // What the list and the highlight are after the first load, for each kind of answer.
    void firstLoad_data() {
        // The cache column is the stored JSON text, and an empty string means nothing is stored.
        // The canned column is used only by rows with Answer::Canned.
        QTest::addColumn<QString>("cache");
        QTest::addColumn<Answer>("answer");
        QTest::addColumn<QJsonArray>("canned");
        QTest::addColumn<QList<qint64>>("pids");
        // Position of the highlighted plan, -1 for none. Without a tap it is the fourth plan, or
        // the last one in a shorter list: six or five plans give 3, three give 2, two give 1, one
        // gives 0.
        QTest::addColumn<int>("selected");
        const QString five = jsonText(plans(5));
        const QList<qint64> fivePids{101, 102, 103, 104, 105};
        const QList<qint64> catalogue{1, 2, 3, 4, 5, 6};

        QTest::newRow("catalogue, the fourth")
            << QString() << Answer::Catalogue << QJsonArray() << catalogue << 3;
        QTest::newRow("two plans, the last")
            << QString() << Answer::Canned << plans(2) << QList<qint64>{101, 102} << 1;
        QTest::newRow("one plan, the only one")
            << QString() << Answer::Canned << plans(1) << QList<qint64>{101} << 0;
        QTest::newRow("server replaces the cache")
            << five << Answer::Canned << plans(3) << QList<qint64>{101, 102, 103} << 2;
        // The highlight is set even when the request fails, so a user with only cached plans can
        // still go on to buy.
        QTest::newRow("failed request, cache highlighted")
            << five << Answer::Status500 << QJsonArray() << fivePids << 3;
        QTest::newRow("garbage answer, cache highlighted")
            << five << Answer::Garbage << QJsonArray() << fivePids << 3;
        // An answer with an error code carries no list. It must not be taken for an empty one,
        // which would wipe the five cached plans.
        QTest::newRow("error code keeps the cache")
            << five << Answer::ErrorCode << QJsonArray() << fivePids << 3;
        QTest::newRow("failed request, short cache")
            << jsonText(plans(2)) << Answer::Status500 << QJsonArray() << QList<qint64>{101, 102}
            << 1;
        // A pid that is text makes the stored list unreadable. It counts as no cache, and loading
        // goes on with the server's list.
        QTest::newRow("unreadable cache, server list")
            << QStringLiteral("[{\"pid\":\"x\"}]") << Answer::Catalogue << QJsonArray() << catalogue
            << 3;
        // With neither cache nor answer the load still ends, with no plans and nothing selected.
        QTest::newRow("nothing at all")
            << QString() << Answer::Status500 << QJsonArray() << QList<qint64>() << -1;
    }
    void firstLoad() {
        QFETCH(QString, cache);
        QFETCH(Answer, answer);
        QFETCH(QJsonArray, canned);
        QFETCH(QList<qint64>, pids);
        QFETCH(int, selected);
        // Written before the state is created, because its constructor reads the cache.
        if (!cache.isEmpty()) Preferences::instance().setString(PrefKeys::API_USER_PLANS, cache);
        switch (answer) {
            // Nothing to set up: the service answers with its own six plans.
            case Answer::Catalogue:
                break;
            case Answer::Canned:
                service->setCannedReply(kPlanPath, 200, canned);
                break;
            case Answer::ErrorCode:
                // An error code with no entities, in contrast to the two faults below, which spoil
                // the response itself.
                service->setCannedReply(kPlanPath, 10017, QJsonValue());
                break;
            case Answer::Status500:
                service->setFault(ReferenceService::Fault::Status500, kPlanPath);
                break;
            case Answer::Garbage:
                service->setFault(ReferenceService::Fault::Garbage, kPlanPath);
                break;
        }

        auto state = loaded();
        QCOMPARE(pidsOf(state->plans()), pids);
        // Exactly one tile is highlighted, and it is the plan that "Renewal" buys.
        QCOMPARE(checkedPositions(state->plans()),
                 selected < 0 ? QList<int>() : QList<int>{selected});
        // selectedPlan() is empty only when there are no plans, and it has to agree with the marks
        // in the list.
        QCOMPARE(state->selectedPlan().has_value(), selected >= 0);
        if (selected >= 0)
            QCOMPARE(state->selectedPlan()->pid, std::optional<qint64>(pids.at(selected)));
        // A list the server sent is what the cache holds now, as sent (the server's marks).
        if (answer == Answer::Canned) {
            const auto stored = Preferences::instance().getString(PrefKeys::API_USER_PLANS);
            QVERIFY(stored);
            // Reading the text back the way the app does proves that the next start can use it.
            const auto cached = readListText<Plan>(stored->toUtf8());
            QVERIFY(cached);
            QCOMPARE(pidsOf(*cached), pids);
            // The default highlight belongs to the state in memory: there one plan is checked,
            // while the stored copy has no mark at all.
            QCOMPARE(checkedPositions(*cached), QList<int>());
        }
    }

    void unchangedAnswerNeitherWritesNorRedraws() {
        // This first load fills the cache, so the second state starts from the very list that the
        // service is about to send again.
        auto first = loaded();
        const auto stored = Preferences::instance().getString(PrefKeys::API_USER_PLANS);
        QVERIFY(stored);
        // Taken after the first load, so only writes made by the second state would change it.
        const quint64 writes = Preferences::instance().writeCount();
        RenewalState second;
        QSignalSpy redraws(&second, &RenewalState::changed);
        QTRY_VERIFY(second.ready());
        QCOMPARE(Preferences::instance().writeCount(), writes);
        QCOMPARE(redraws.count(),
                 1);  // the selection only; the cached list arrived in the constructor
        // The redraw that is left is the one that highlights the fourth plan.
        QCOMPARE(checkedPositions(second.plans()), QList<int>{3});
    }

    void tapMovesTheHighlightAndThePurchase() {
        // Needed for the order at the end; loading and tapping would work signed out.
        signIn(*service, ++accounts);
        auto state = loaded();
        // Connected after loading, so it counts only the redraws caused by taps.
        QSignalSpy redraws(state.get(), &RenewalState::changed);
        state->tapPlan(1);
        QCOMPARE(checkedPositions(state->plans()), QList<int>{1});
        QCOMPARE(redraws.count(), 1);
        state->tapPlan(1);   // the selected tile again
        state->tapPlan(42);  // no such tile
        // Still one: tapping the selected plan, or a position outside the list, changes nothing
        // and emits nothing.
        QCOMPARE(redraws.count(), 1);
        QCOMPARE(order(*state, *state->selectedPlan(), QStringLiteral("alipay")),
                 std::optional<bool>(true));
        // The second plan in the service's list has pid 2, so the order follows the tap and not
        // the default choice.
        QCOMPARE(orderedPids(*service), QList<qint64>{2});
    }

    void amountAndLifetimeTexts_data() {
        QTest::addColumn<QJsonObject>("plan");
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QString>("amount");
        QTest::addColumn<QString>("lifetime");
        // Prices are whole numbers in hundredths. 1990 becomes 19.90 with both decimals, while
        // 1000 becomes 10, since a whole amount drops them.
        auto p = [](const QJsonValue& price, const QJsonValue& symbol, const QJsonValue& lifetime,
                    const QJsonValue& unit) {
            return QJsonObject{{"pid", 1},
                               {"price", price},
                               {"currencysymbol", symbol},
                               {"lifetime", lifetime},
                               {"timeunit", unit}};
        };
        QTest::newRow("fraction") << p(1990, "¥", "1", "month") << "en"
                                  << "¥19.90"
                                  << "1 month";
        QTest::newRow("whole") << p(1000, "¥", "3", "months") << "en"
                               << "¥10"
                               << "3 months";
        // A missing symbol leaves the bare number, with no placeholder in front.
        QTest::newRow("no symbol") << p(3000, QJsonValue(), "1", "year") << "en"
                                   << "30"
                                   << "1 year";
        QTest::newRow("cents") << p(1999, "$", "1", "quarter") << "en"
                               << "$19.99"
                               << "1 quarter";
        // "week" is not among the units the app translates, so it appears as sent and gets no
        // plural for 2.
        QTest::newRow("unknown unit as sent") << p(990, "¥", "2", "week") << "en"
                                              << "¥9.90"
                                              << "2 week";
        // The unit is looked up in the current language, while the amount keeps the same form.
        QTest::newRow("months in Japanese") << p(5490, "¥", "6", "months") << "ja"
                                            << "¥54.90"
                                            << "6 か月";
        // Missing parts are left out one by one: no price leaves only the symbol, and no unit
        // leaves only the number, without a trailing space.
        QTest::newRow("no price, no unit") << p(QJsonValue(), "¥", "6", QJsonValue()) << "en"
                                           << "¥"
                                           << "6";
    }
    void amountAndLifetimeTexts() {
        QFETCH(QJsonObject, plan);
        QFETCH(QString, locale);
        QFETCH(QString, amount);
        QFETCH(QString, lifetime);
        AppLocalizationDelegate::apply({locale, locale == "ja" ? "JP" : "US"});
        const std::optional<Plan> record = Plan::fromJson(plan, nullptr);
        QVERIFY(record);
        // Both texts are made by static functions from the record alone, so no state is created
        // and the service is not asked.
        QCOMPARE(RenewalState::amountText(*record), amount);
        QCOMPARE(RenewalState::lifetimeText(*record), lifetime);
        // The locale is global and set only once for the run, so the cases that follow rely on it
        // being English again.
        AppLocalizationDelegate::apply({QStringLiteral("en"), QStringLiteral("US")});
    }

    void signedOutRenewAsksNothing() {
        auto state = loaded();
        QSignalSpy signIn(state.get(), &RenewalState::signInRequested);
        QSignalSpy methods(state.get(), &RenewalState::methodsReady);
        // Created after loading, so only requests caused by renew() are counted.
        const NetworkWatch net;
        state->renew(*state->selectedPlan());
        // The state does not navigate by itself; it emits the signal and leaves it to the page to
        // open the sign-in screen.
        QCOMPARE(signIn.count(), 1);
        QCOMPARE(Feedback::instance().shownSnacks(), QStringList{S().please_login_first()});
        // Runs what renew() may have queued before the counts are taken, or a late request would
        // be missed.
        QVERIFY(drainPostedEvents());
        QCOMPARE(net.started(), 0);  // so no method list can come
        QCOMPARE(methods.count(), 0);
        QCOMPARE(requestsTo(*service, kMethodsPath), 0);
    }

    // The dialog opens with what the server offered, and with nothing after an error code;
    // a request that fails opens no dialog.
    void renewFetchesTheMethods_data() {
        QTest::addColumn<int>("code");
        QTest::addColumn<bool>("fails");
        // Number of methods handed to the dialog. 0 means the signal comes with an empty list; -1
        // means it does not come at all.
        QTest::addColumn<int>("methods");
        QTest::newRow("offered") << 200 << false << 4;
        QTest::newRow("error code") << 10017 << false << 0;
        QTest::newRow("failed request") << 0 << true << -1;
    }
    void renewFetchesTheMethods() {
        QFETCH(int, code);
        QFETCH(bool, fails);
        QFETCH(int, methods);
        signIn(*service, ++accounts);
        if (code != 200) service->setCannedReply(kMethodsPath, code, QJsonValue());
        if (fails) service->setFault(ReferenceService::Fault::Drop, kMethodsPath);
        auto state = loaded();
        QSignalSpy ready(state.get(), &RenewalState::methodsReady);
        state->renew(*state->selectedPlan());
        // Checked without waiting: the busy layer has to be up by the time renew() returns, so a
        // second press cannot slip in before it.
        QVERIFY(Feedback::instance().loadingVisible());
        QTRY_VERIFY(!Feedback::instance().loadingVisible());
        // Waits for the network to fall quiet; otherwise a missing signal might only be a late
        // one.
        QVERIFY(NetworkWatch().settle());
        QCOMPARE(ready.count(), methods < 0 ? 0 : 1);
        // The checks below read the first signal, which does not exist after a failed request.
        if (methods < 0) return;
        // The signal carries the plan first and the methods second, so the dialog knows what is
        // being bought without asking the state again.
        const auto offered = ready.first().at(1).value<QList<PaymentMethod>>();
        QCOMPARE(offered.size(), methods);
        // The default choice is position 3, which is pid 4 in the service's list.
        QCOMPARE(ready.first().at(0).value<Plan>().pid, std::optional<qint64>(4));
        if (methods > 0) {
            QCOMPARE(offered.first().name, std::optional<QString>("Alipay"));
            const auto stored =
                Preferences::instance().getString(PrefKeys::API_USER_PAYMENT_METHODS);
            QVERIFY(stored);
            // The offered methods are also stored, and the whole list must survive being read
            // back.
            QCOMPARE(readListText<PaymentMethod>(stored->toUtf8())->size(), methods);
        }
    }

    // Which answers let the dialog close, and what reaches the browser.
    void orderOutcome_data() {
        // The entities column counts only when canned is true; otherwise the service creates the
        // order itself.
        QTest::addColumn<QString>("pm");
        QTest::addColumn<bool>("canned");
        QTest::addColumn<QJsonValue>("entities");
        QTest::addColumn<bool>("drop");
        // Whether the order was taken, which lets the dialog close. It does not depend on a page
        // being opened: the rows with an unusable address are accepted too.
        QTest::addColumn<bool>("accepted");
        QTest::addColumn<QString>("opened");  // "service": the service's own payment page
        // An order reply in which only the payment address varies, so rows using it differ in
        // nothing else.
        auto order = [](const QJsonValue& url) {
            return QJsonValue(QJsonObject{{"out_trade_no", "T1"}, {"pay_url", url}});
        };
        const QJsonValue none;
        QTest::newRow("paid in the browser")
            << "alipay" << false << none << false << true << "service";
        QTest::newRow("unknown method") << "nope" << false << none << false << false << "";
        // Nothing is canned here: the service itself refuses the method code, so the verdict is
        // false and no page is opened.
        QTest::newRow("javascript page")
            << "alipay" << true << order("javascript:alert(1)") << false << true << "";
        QTest::newRow("file page")
            << "alipay" << true << order("file:///etc/passwd") << false << true << "";
        QTest::newRow("no page") << "alipay" << true << order(none) << false << true << "";
        // Success with no entities at all: the server took the order, so it counts as accepted
        // although there is no address to open.
        QTest::newRow("no order at all") << "alipay" << true << none << false << true << "";
        // The payment page may be on a host other than the service's own.
        QTest::newRow("https elsewhere") << "alipay" << true << order("https://pay.example.com/p/1")
                                         << false << true << "https://pay.example.com/p/1";
        QTest::newRow("failed request") << "alipay" << false << none << true << false << "";
    }
    void orderOutcome() {
        QFETCH(QString, pm);
        QFETCH(bool, canned);
        QFETCH(QJsonValue, entities);
        QFETCH(bool, drop);
        QFETCH(bool, accepted);
        QFETCH(QString, opened);
        signIn(*service, ++accounts);
        auto state = loaded();
        // Set after loading and only for the order path, so the plans come from the service as
        // usual.
        if (canned) service->setCannedReply(kOrderPath, 200, entities);
        if (drop) service->setFault(ReferenceService::Fault::Drop, kOrderPath);

        QCOMPARE(order(*state, *state->selectedPlan(), pm), std::optional<bool>(accepted));
        // Must already hold when the verdict arrives: whether accepted or refused, the busy layer
        // is not left behind.
        QVERIFY(!Feedback::instance().loadingVisible());
        // Lets outstanding traffic end, so that an empty list of opened addresses is final.
        QVERIFY(NetworkWatch().settle());
        if (opened.isEmpty()) {
            QCOMPARE(world.urlOpener.opened, QList<QUrl>());
        } else {
            QCOMPARE(world.urlOpener.opened.size(), 1);
            const QUrl url = world.urlOpener.opened.first();
            if (opened == "service") {
                // The service makes up the rest of its payment address, so only the host and the
                // start of the path are compared.
                QCOMPARE(url.host(), world.host1());
                QVERIFY(url.path().startsWith("/pay/"));
            } else {
                QCOMPARE(url, QUrl(opened));
            }
        }
        // An accepted order whose page cannot be opened is not left silent.
        if (accepted && opened.isEmpty()) {
            QVERIFY(Feedback::instance().shownSnacks().contains(messageFor("E10017", "E10017")));
        }
        if (pm == "nope")
            QVERIFY(Feedback::instance().shownSnacks().contains(messageFor("E10020", "E10020")));
    }

    // A placed order whose page no browser can take is still placed: the address is offered to
    // copy, and the user is not told the payment request failed.
    void orderWithoutBrowser() {
        signIn(*service, ++accounts);
        auto state = loaded();
        // The fake still records the address it was asked to open but reports failure, so both
        // sides can be compared below.
        world.urlOpener.works = false;
        QList<QUrl> offered;
        // The handler refers to the local list, so it has to be removed before this function
        // returns.
        Platform::setBrowserMissingHandler([&](const QUrl& url) { offered << url; });

        // The verdict stays true: failing to open the page must not undo an order the server has
        // accepted.
        QCOMPARE(order(*state, *state->selectedPlan(), "alipay"), std::optional<bool>(true));
        QVERIFY(NetworkWatch().settle());
        QCOMPARE(offered.size(), 1);
        // value(0) gives an empty address when nothing was recorded, where first() would need an
        // entry.
        QCOMPARE(offered.first(), world.urlOpener.opened.value(0));
        QVERIFY(offered.first().path().startsWith("/pay/"));
        QVERIFY(!Feedback::instance().shownSnacks().contains(messageFor("E10017", "E10017")));
        // init() clears the recorded addresses but not this switch, so it is put back here.
        world.urlOpener.works = true;
        Platform::setBrowserMissingHandler(nullptr);
    }

    // Malformed plans or methods from the server: the screen keeps what it had and goes on.
    void malformedAnswers_data() {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QJsonValue>("entities");
        QTest::newRow("price is text")
            << kPlanPath << QJsonValue(QJsonArray{QJsonObject{{"pid", 1}, {"price", "abc"}}});
        QTest::newRow("pid is text")
            << kPlanPath << QJsonValue(QJsonArray{QJsonObject{{"pid", "1"}}});
        QTest::newRow("plans not a list") << kPlanPath << QJsonValue(QJsonObject{{"pid", 1}});
        QTest::newRow("plan not an object") << kPlanPath << QJsonValue(QJsonArray{1, 2});
        QTest::newRow("method name a number")
            << kMethodsPath << QJsonValue(QJsonArray{QJsonObject{{"name", 5}}});
        QTest::newRow("methods a text") << kMethodsPath << QJsonValue("alipay");
    }
    void malformedAnswers() {
        QFETCH(QString, path);
        QFETCH(QJsonValue, entities);
        signIn(*service, ++accounts);
        // Gives the state a good list to fall back on when the answer for the plans cannot be
        // read.
        Preferences::instance().setString(PrefKeys::API_USER_PLANS, jsonText(plans(5)));
        service->setCannedReply(path, 200, entities);
        auto state = loaded();
        // Holds for both kinds of row: with a bad plan answer the five cached plans stay, with a
        // bad method answer the service's six plans replace them, and the fourth is highlighted
        // either way.
        QCOMPARE(checkedPositions(state->plans()), QList<int>{3});
        QSignalSpy ready(state.get(), &RenewalState::methodsReady);
        // In the rows with bad plans this also shows that the screen still works: the methods are
        // fetched and the signal comes once.
        state->renew(*state->selectedPlan());
        QTRY_VERIFY(!Feedback::instance().loadingVisible());
        QVERIFY(NetworkWatch().settle());
        // A method list that cannot be read is a failed request: no dialog.
        QCOMPARE(ready.count(), path == kMethodsPath ? 0 : 1);
    }

    void planWithoutPidIsNotOrdered() {
        signIn(*service, ++accounts);
        // A readable plan that merely lacks its pid. It is listed and, being the only one,
        // selected, so only placeOrder() can stop it.
        service->setCannedReply(kPlanPath, 200, QJsonArray{QJsonObject{{"price", 100}}});
        auto state = loaded();
        // The callback is still called, with false, so a waiting dialog is not left hanging.
        QCOMPARE(order(*state, *state->selectedPlan(), "alipay"), std::optional<bool>(false));
        QCOMPARE(requestsTo(*service, kOrderPath), 0);
        // The refusal is decided without a request, so this one message is all the user sees of
        // it.
        QCOMPARE(Feedback::instance().shownSnacks().size(), 1);
    }

    void answersAfterDisposalDrawNothing() {
        // Set before the state exists, because it asks for the plans on its own. The 300 ms delay
        // makes sure that the answer comes after dispose().
        service->setFault(ReferenceService::Fault::Slow, kPlanPath, 300);
        RenewalState state;
        QSignalSpy redraws(&state, &RenewalState::changed);
        state.dispose();
        // dispose() does not destroy the object: its load still runs to the end and ready() turns
        // true. Waiting for that proves the answer was handled, so the zero below is not just an
        // early look.
        QTRY_VERIFY_WITH_TIMEOUT(state.ready(), 5000);
        QCOMPARE(redraws.count(), 0);
    }
};

QTEST_MAIN(TestRenewalState)
#include "test_renewal_state.moc"
