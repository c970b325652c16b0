#include <QAccessible>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTcpServer>
#include <QTcpSocket>
#include <QtTest>

#include "config/pref_keys.h"
#include "config/preferences.h"
#include "l10n/app_localization_delegate.h"
#include "pages/home/home.h"
#include "pages/home/line_list.h"
#include "pages/home/line_panel.h"
#include "pages/home/line_row.h"
#include "support/fakes.h"
#include "support/loopback_ports.h"

namespace {

// The page state with a status the test sets and no connection behind it.
class StagedState : public HomeState {
  public:
    using HomeState::HomeState;
    void startVPN() override {}
    void stopVPN() override {}
    void restartVPN() override {}
    using HomeState::setStatus;
};

struct Row {
    QString name;
    QJsonValue host;
    QJsonValue port;
};

// The lines as the store caches them; the page shows them without asking the service.
void cacheLines(const QList<Row>& rows) {
    QJsonArray lines;
    for (int i = 0; i < rows.size(); ++i) {
        lines.append(QJsonObject{{"lid", QStringLiteral("l%1").arg(i)},
                                 {"name", rows[i].name},
                                 {"country", "JP"},
                                 {"type", 0},
                                 {"host", rows[i].host},
                                 {"port", rows[i].port},
                                 {"online", true}});
    }
    Preferences::instance().setString(PrefKeys::API_USER_LINES,
                                      QString::fromUtf8(QJsonDocument(lines).toJson()));
}

}  // namespace

// Latency in the line panel: what each row says for a line that answers, refuses, never
// answers or has no real host; when figures are taken; and never while the tunnel carries
// the machine's traffic.
class TestLineLatency : public QObject {
    Q_OBJECT
    TestWorld world{152};
    ConnectionController controller;  // no core runs
    StagedState* state = nullptr;
    Home* home = nullptr;

    void showHome() {
        state = new StagedState(controller);
        home = new Home(state);
        state->setParent(home);
        home->resize(1000, 700);
        home->show();
        QVERIFY(QTest::qWaitForWindowExposed(home));
    }
    LineList* list() { return home->linePanel()->list(); }
    QStringList figures() {
        QStringList out;
        for (int row = 0; row < list()->rowCount(); ++row) out << list()->latencyText(row);
        return out;
    }

  private slots:
    void initTestCase() {
        AppLocalizationDelegate::apply({QStringLiteral("en"), QStringLiteral("US")});
    }
    void init() {
        world.resetPreferences();
        world.latencyDialer.dialed.clear();
        world.clock.ms = 1'700'000'000'000;
    }
    void cleanup() {
        delete home;
        home = nullptr;
    }

    // Opening the panel measures every line: a figure in milliseconds for the one that
    // answers, "No answer" for a refused port, a port that never answers and a host that is no
    // host, nothing for a line without a host. A reader hears the figure with the name.
    void rowsSayWhatEachLineAnswered() {
        LoopbackPorts ports;
        QVERIFY(ports.open());

        cacheLines({{"Answers", "127.0.0.1", ports.answering.serverPort()},
                    {"Refuses", "127.0.0.1", ports.closed},
                    {"Never answers", "127.0.0.1", ports.full.serverPort()},
                    {"No host", "", 443},
                    {"Not a host", "0.0.0.0", 443}});
        showHome();
        state->latencyProbe().setOptions({8, 300, 60'000});
        LinePanel* panel = home->linePanel();
        QCOMPARE(figures(), QStringList(5, QString()));  // nothing before the panel opens
        panel->open();

        QTRY_VERIFY(!figures().at(0).isEmpty());
        QTRY_VERIFY(!figures().at(2).isEmpty());
        const QStringList shown = figures();
        QVERIFY2(QRegularExpression(QStringLiteral("^\\d+ ms$")).match(shown.at(0)).hasMatch(),
                 qPrintable(shown.at(0)));
        QCOMPARE(shown.mid(1), (QStringList{"No answer", "No answer", QString(), "No answer"}));
        QCOMPARE(list()->latency(0)->kind, Latency::Kind::Answered);
        // Loopback is fast: the good colour, the full bars' green.
        QCOMPARE(LineRow::latencyColor(*list()->latency(0)), QColor(0x4C, 0xAF, 0x50));
        QCOMPARE(LineRow::latencyColor(*list()->latency(1)), QColor(0xFF, 0x52, 0x52));

        QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(list());
        QCOMPARE(iface->child(0)->text(QAccessible::Name), QStringLiteral("Answers, ") + shown[0]);
        QCOMPARE(iface->child(1)->text(QAccessible::Name), QStringLiteral("Refuses, No answer"));
        QCOMPARE(iface->child(3)->text(QAccessible::Name), QStringLiteral("No host"));
        // Only the three loopback lines were dialled: nothing for no host or 0.0.0.0.
        QCOMPARE(world.latencyDialer.dialed, QStringList(3, QStringLiteral("127.0.0.1")));
    }

    // Colours worsen with the figure: green up to 150 ms, amber up to 300, then red.
    void colourByFigure() {
        const auto colour = [](int ms) {
            return LineRow::latencyColor({Latency::Kind::Answered, ms}).name();
        };
        QCOMPARE((QStringList{colour(1), colour(150), colour(151), colour(300), colour(301)}),
                 (QStringList{"#4caf50", "#4caf50", "#ffc107", "#ffc107", "#ff5252"}));
    }

    // Each opening measures the lines not measured within the last minute.
    void eachLineAtMostOnceAMinute() {
        cacheLines({{"A", "a.lines.example", 443}, {"B", "b.lines.example", 443}});
        showHome();
        LinePanel* panel = home->linePanel();
        panel->open();
        QTRY_COMPARE(figures(), (QStringList{"No answer", "No answer"}));
        QCOMPARE(world.latencyDialer.dialed.size(), 2);
        panel->close();
        panel->open();
        world.clock.ms += 59'000;
        panel->close();
        panel->open();
        QCOMPARE(world.latencyDialer.dialed.size(), 2);
        world.clock.ms += 1'000;
        panel->close();
        panel->open();
        QCOMPARE(world.latencyDialer.dialed.size(), 4);
    }

    // While the tunnel may carry the machine's connections (its mode, and a connection under
    // way or up) no figure is taken and none is shown: the rows show their bars only. A direct
    // connect beside the proxy mode measures the line itself.
    void noFiguresThroughTheTunnel_data() {
        QTest::addColumn<int>("mode");
        QTest::addColumn<int>("status");
        QTest::addColumn<bool>("measured");
        QTest::newRow("tunnel, connected") << 0 << int(HomeState::Connected) << false;
        QTest::newRow("tunnel, connecting") << 0 << int(HomeState::Connecting) << false;
        QTest::newRow("tunnel, disconnecting") << 0 << int(HomeState::Disconnecting) << false;
        QTest::newRow("tunnel, disconnected") << 0 << int(HomeState::Disconnected) << true;
        QTest::newRow("proxy, connected") << 1 << int(HomeState::Connected) << true;
    }
    void noFiguresThroughTheTunnel() {
        QFETCH(int, mode);
        QFETCH(int, status);
        QFETCH(bool, measured);
        QTcpServer answering;
        QVERIFY(answering.listen(QHostAddress::LocalHost));
        cacheLines({{"Answers", "127.0.0.1", answering.serverPort()}});
        Preferences::instance().setInt(PrefKeys::SETTING_INTERFACE_MODE, mode);
        showHome();
        state->setStatus(HomeState::Status(status));
        home->linePanel()->open();
        // Connects start within open(), so what was dialled is known at once.
        QCOMPARE(world.latencyDialer.dialed.size(), measured ? 1 : 0);
        QCOMPARE(list()->latencyShown(), measured);
        if (measured)
            QTRY_VERIFY(!figures().at(0).isEmpty());
        else
            QCOMPARE(figures(), QStringList{QString()});
    }

    // Figures taken before a tunnel connect are dropped when it starts, and a measurement
    // under way is ended: what it would bring back could be the tunnel's.
    void aTunnelConnectDropsTheFigures() {
        LoopbackPorts ports;
        QVERIFY(ports.open());
        cacheLines({{"Answers", "127.0.0.1", ports.answering.serverPort()},
                    {"Never answers", "127.0.0.1", ports.full.serverPort()}});
        Preferences::instance().setInt(PrefKeys::SETTING_INTERFACE_MODE, 0);
        showHome();
        home->linePanel()->open();
        QTRY_VERIFY(!figures().at(0).isEmpty());
        QCOMPARE(state->latencyProbe().inFlight(), 1);

        state->setStatus(HomeState::Connecting);
        QCOMPARE(state->latencyProbe().inFlight(), 0);
        QCOMPARE(state->latencies().size(), 0);
        QCOMPARE(figures(), (QStringList{QString(), QString()}));
        // Back to Disconnected with the panel open: measured again, the minute forgotten.
        state->setStatus(HomeState::Disconnected);
        QTRY_VERIFY(!figures().at(0).isEmpty());
        QCOMPARE(world.latencyDialer.dialed.size(), 4);
    }
};

QTEST_MAIN(TestLineLatency)
#include "test_line_latency.moc"
