// The live status under the connect control: what it shows from the core's counters, and that
// it ticks and asks only while the page is on screen and Connected.
#include <QTest>

#include "connection/traffic_stats.h"
#include "l10n/app_localization_delegate.h"
#include "pages/home/home.h"
#include "pages/home/live_status.h"
#include "support/fakes.h"

namespace {

class StagedState : public HomeState {
  public:
    using HomeState::HomeState;
    void startVPN() override {}
    void stopVPN() override {}
    void restartVPN() override {}
    using HomeState::setConnectedSince;
    using HomeState::setStatus;
};

// Timer events delivered inside `root` (the live status and its timer).
class TimerCount : public QObject {
  public:
    explicit TimerCount(QObject* root) : m_root(root) { qApp->installEventFilter(this); }
    ~TimerCount() override { qApp->removeEventFilter(this); }
    int count = 0;

  protected:
    bool eventFilter(QObject* watched, QEvent* e) override {
        if (e->type() != QEvent::Timer) return false;
        for (QObject* o = watched; o; o = o->parent()) {
            if (o == m_root) {
                ++count;
                break;
            }
        }
        return false;
    }

  private:
    QObject* m_root;
};

const QString kDown = QStringLiteral("\u2193 ");
const QString kUp = QStringLiteral("   \u2191 ");
const QString kDot = QStringLiteral(" \u00B7 ");

}  // namespace

class TestLiveStatus : public QObject {
    Q_OBJECT
    TestWorld world{147};
    ConnectionController controller;  // no core runs: its endpoint is None
    StagedState* state = nullptr;
    Home* home = nullptr;
    qint64 now = 0;

    LiveStatus* live() const { return home->liveStatus(); }

  private slots:
    void init() {
        AppLocalizationDelegate::apply({QStringLiteral("en"), QStringLiteral("US")});
        world.resetPreferences();
        state = new StagedState(controller);
        home = new Home(state);
        state->setParent(home);
        home->resize(1000, 700);
        home->show();
        QVERIFY(QTest::qWaitForWindowExposed(home));
    }
    void cleanup() {
        TrafficClock::setForTesting({});
        delete home;
        home = nullptr;
    }

    void formats_data() {
        QTest::addColumn<bool>("elapsed");
        QTest::addColumn<qint64>("value");
        QTest::addColumn<QString>("text");
        QTest::newRow("just connected") << true << qint64(999) << "00:00:00";
        QTest::newRow("12 min 34 s") << true << qint64(754000) << "00:12:34";
        QTest::newRow("hours grow past 99") << true << qint64(360000000) << "100:00:00";
        QTest::newRow("a clock gone back") << true << qint64(-5000) << "00:00:00";
        QTest::newRow("bytes") << false << qint64(1023) << "1023 B";
        QTest::newRow("a KB") << false << qint64(1024) << "1 KB";
        QTest::newRow("KB whole") << false << qint64(81920 + 1000) << "80 KB";
        QTest::newRow("just under a MB") << false << qint64(1048575) << "1023 KB";
        QTest::newRow("MB") << false << qint64(1258291) << "1.2 MB";
        QTest::newRow("tens of MB") << false << qint64(37119590) << "35.4 MB";
        QTest::newRow("rounds up into GB") << false << qint64(1073741823) << "1.0 GB";
        QTest::newRow("TB") << false << (qint64(3) << 40) << "3.0 TB";
    }
    void formats() {
        QFETCH(bool, elapsed);
        QFETCH(qint64, value);
        QFETCH(QString, text);
        QCOMPARE(elapsed ? LiveStatus::formatElapsed(value) : LiveStatus::formatBytes(value), text);
    }

    void showsTimeRatesAndTotals() {
        TrafficClock::setForTesting([this] { return now; });
        QList<std::optional<TrafficCounters>> answers;
        live()->setQuery(
            [&](auto done) { done(answers.isEmpty() ? std::nullopt : answers.takeFirst()); });

        now = 753000;
        home->hide();
        state->setStatus(HomeState::Connected);
        state->setConnectedSince(0);  // as if Connected 12:33 ago
        answers = {TrafficCounters{37119590 - 1258291, 2202009 - 81920},
                   TrafficCounters{37119590, 2202009}};
        home->show();  // on screen: reads at once
        QCOMPARE(live()->timeText(), QStringLiteral("00:12:33"));
        // One reading: the totals, but no rate yet.
        QCOMPARE(live()->ratesText(),
                 kDown + "\u2013" + kDot + "34.2 MB" + kUp + "\u2013" + kDot + "2.0 MB");
        now = 754000;
        live()->refreshNow();
        QCOMPARE(live()->timeText(), QStringLiteral("00:12:34"));
        QCOMPARE(live()->ratesText(),
                 kDown + "1.2 MB/s" + kDot + "35.4 MB" + kUp + "80 KB/s" + kDot + "2.1 MB");
        QCOMPARE(live()->accessibleName(),
                 QStringLiteral("Connected for 00:12:34\nDownload 1.2 MB/s, 35.4 MB this "
                                "session\nUpload 80 KB/s, 2.1 MB this session"));

        // The statistics do not answer: the time alone.
        answers = {std::nullopt};
        now = 755000;
        live()->refreshNow();
        QCOMPARE(live()->timeText(), QStringLiteral("00:12:35"));
        QCOMPARE(live()->ratesText(), QString());
        QCOMPARE(live()->accessibleName(), QStringLiteral("Connected for 00:12:35"));

        // A restarted core counts from zero: the totals stand, and no rate is made of it.
        answers = {TrafficCounters{1000, 100}, TrafficCounters{1000 + 2048, 100}};
        now = 756000;
        live()->refreshNow();
        QCOMPARE(live()->ratesText(),
                 kDown + "\u2013" + kDot + "35.4 MB" + kUp + "\u2013" + kDot + "2.1 MB");
        now = 757000;
        live()->refreshNow();
        QVERIFY(live()->ratesText().startsWith(kDown + "2 KB/s" + kDot + "35.4 MB"));

        // In another language the words change, the figures stay.
        AppLocalizationDelegate::apply({QStringLiteral("ja"), QStringLiteral("JP")});
        QEvent change(QEvent::LanguageChange);
        QCoreApplication::sendEvent(home, &change);
        QVERIFY2(live()->accessibleName().startsWith(
                     QStringLiteral("接続時間 00:12:37\nダウンロード 2 KB/s")),
                 qPrintable(live()->accessibleName()));

        // Disconnected: nothing shown, and the next connection starts from nothing.
        state->setStatus(HomeState::Disconnected);
        QCOMPARE(live()->timeText(), QString());
        QCOMPARE(live()->ratesText(), QString());
        QVERIFY(!live()->meter().live());
    }

    // Through the real probe (no core runs, so its endpoint has nothing to read): every tick
    // asks once, and nothing ticks or asks while the page cannot be seen or is not Connected.
    void ticksOnlyOnScreenAndConnected() {
        const auto asked = [] { return TrafficProbe::queriesSent(); };
        QVERIFY(!live()->isTicking());
        {
            TimerCount timers(live());
            const quint64 before = asked();
            QTest::qWait(1500);
            QCOMPARE(timers.count, 0);
            QCOMPARE(asked(), before);
        }

        quint64 before = asked();
        state->setStatus(HomeState::Connected);
        QVERIFY(live()->isTicking());
        QCOMPARE(asked(), before + 1);  // at once, then on each second
        QTRY_VERIFY_WITH_TIMEOUT(asked() >= before + 3, 5000);
        QCOMPARE(live()->ratesText(), QString());  // nothing to read: the time alone
        QVERIFY(!live()->timeText().isEmpty());

        const auto quietWhile = [&](const char* what) {
            QVERIFY2(!live()->isTicking(), what);
            TimerCount timers(live());
            const quint64 at = asked();
            QTest::qWait(1500);  // a tick would come within a second
            QVERIFY2(timers.count == 0, what);
            QVERIFY2(asked() == at, what);
        };
        home->hide();
        quietWhile("hidden");
        home->show();
        QVERIFY(live()->isTicking());

        home->showMinimized();
        QTRY_VERIFY(home->isMinimized());
        quietWhile("minimised");
        home->showNormal();
        QTRY_VERIFY(live()->isTicking());

        // Another page over it: the home page is hidden within a visible window.
        QWidget window;
        home->setParent(&window);
        window.show();
        home->show();
        QVERIFY(live()->isTicking());
        home->hide();
        quietWhile("covered by another page");
        home->show();
        QVERIFY(live()->isTicking());
        home->setParent(nullptr);
        home->show();

        for (auto s : {HomeState::Disconnecting, HomeState::Connecting, HomeState::Disconnected}) {
            state->setStatus(s);
            QVERIFY(!live()->isTicking());
        }
        quietWhile("not Connected");
    }
};

QTEST_MAIN(TestLiveStatus)
#include "test_live_status.moc"
