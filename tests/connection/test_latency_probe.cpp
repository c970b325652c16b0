#include <QPointer>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QtTest>

#include "connection/latency_probe.h"
#include "support/fakes.h"
#include "support/loopback_ports.h"

using Check = LatencyProbe::Check;
Q_DECLARE_METATYPE(Check)

namespace {

// Holds every connect until the test answers it; counts how many are open at once (dialled,
// neither answered nor ended by the probe).
class HeldDialer : public LatencyDialer {
  public:
    struct Held {
        QString host;
        QPointer<QObject> attempt;
        Done done;
        std::shared_ptr<bool> over;
    };
    QList<Held> held;
    int peak = 0;

    QObject* dial(const QString& host, quint16, QObject* parent, Done done) override {
        auto* attempt = new QObject(parent);
        auto over = std::make_shared<bool>(false);
        QObject::connect(attempt, &QObject::destroyed, [over] { *over = true; });
        held << Held{host, attempt, std::move(done), over};
        peak = qMax(peak, open());
        return attempt;
    }
    int open() const {
        int n = 0;
        for (const Held& h : held) n += !*h.over;
        return n;
    }
    // Answers the oldest connect still open.
    void answer(std::optional<int> ms) {
        for (Held& h : held) {
            if (*h.over) continue;
            *h.over = true;
            std::exchange(h.done, nullptr)(ms);
            return;
        }
    }
};

LatencyTarget target(const QString& host, qint64 port = 443) {
    return {host, port};
}

QList<LatencyTarget> targets(int n) {
    QList<LatencyTarget> out;
    for (int i = 0; i < n; ++i) out << target(QStringLiteral("line%1.example").arg(i));
    return out;
}

}  // namespace

// The latency probe: which hosts it will dial, real connects on loopback (answered, refused,
// never answered), once a minute per line, a bounded number at a time.
class TestLatencyProbe : public QObject {
    Q_OBJECT
    TestWorld world{151};

  private slots:
    void init() { world.clock.ms = 1'700'000'000'000; }

    void whatCanBeMeasured_data() {
        QTest::addColumn<std::optional<QString>>("host");
        QTest::addColumn<std::optional<qint64>>("port");
        QTest::addColumn<Check>("check");
        const auto row = [](const char* name, std::optional<QString> host,
                            std::optional<qint64> port,
                            Check c) { QTest::newRow(name) << host << port << c; };
        row("no host", std::nullopt, 443, Check::None);
        row("empty host", QString(), 443, Check::None);
        row("no port", QStringLiteral("a.example"), std::nullopt, Check::None);
        row("port 0", QStringLiteral("a.example"), 0, Check::Invalid);
        row("port too big", QStringLiteral("a.example"), 65536, Check::Invalid);
        row("negative port", QStringLiteral("127.0.0.1"), -1, Check::Invalid);
        row("any-address v4 (would reach this machine)", QStringLiteral("0.0.0.0"), 443,
            Check::Invalid);
        row("any-address v6", QStringLiteral("::"), 443, Check::Invalid);
        row("multicast", QStringLiteral("224.0.0.1"), 443, Check::Invalid);
        row("broadcast", QStringLiteral("255.255.255.255"), 443, Check::Invalid);
        row("short address form", QStringLiteral("1.2.3"), 443, Check::Invalid);
        row("leading zeros", QStringLiteral("127.000.000.001"), 443, Check::Invalid);
        row("numeric last label", QStringLiteral("lines.123"), 443, Check::Invalid);
        row("space", QStringLiteral("a b.example"), 443, Check::Invalid);
        row("padded", QStringLiteral(" a.example"), 443, Check::Invalid);
        row("url, not a host", QStringLiteral("https://a.example"), 443, Check::Invalid);
        row("host and port", QStringLiteral("a.example:443"), 443, Check::Invalid);
        row("empty label", QStringLiteral("a..example"), 443, Check::Invalid);
        row("leading hyphen", QStringLiteral("-a.example"), 443, Check::Invalid);
        row("label of 64", QString(64, QLatin1Char('a')) + QStringLiteral(".example"), 443,
            Check::Invalid);
        row("name too long", (QString(60, QLatin1Char('a')) + QLatin1Char('.')).repeated(5), 443,
            Check::Invalid);
        row("loopback v4", QStringLiteral("127.0.0.1"), 443, Check::Valid);
        row("loopback v6", QStringLiteral("::1"), 65535, Check::Valid);
        row("address", QStringLiteral("203.0.113.7"), 1, Check::Valid);
        row("name", QStringLiteral("jp1.lines.example"), 443, Check::Valid);
        row("name with final dot", QStringLiteral("jp1.lines.example."), 443, Check::Valid);
        row("international name", QStringLiteral("bücher.example"), 443, Check::Valid);
        row("label of 63", QString(63, QLatin1Char('a')) + QStringLiteral(".example"), 443,
            Check::Valid);
    }
    void whatCanBeMeasured() {
        QFETCH(std::optional<QString>, host);
        QFETCH(std::optional<qint64>, port);
        QFETCH(Check, check);
        QCOMPARE(LatencyProbe::check({host, port}), check);
    }

    // Invalid targets get their no-answer without a connect; absent ones get nothing.
    void invalidTargetsAreNotDialled() {
        HeldDialer dialer;
        LatencyProbe probe;
        probe.setDialer(&dialer);
        QCOMPARE(probe.measure({target(QStringLiteral("0.0.0.0")), target(QString()),
                                target(QStringLiteral("1.2.3"), 80), target("a.example", 0)}),
                 0);
        QVERIFY(dialer.held.isEmpty());
        QCOMPARE(probe.result(target(QStringLiteral("0.0.0.0"))), Latency{});
        QCOMPARE(probe.result(target(QStringLiteral("a.example"), 0)), Latency{});
        QCOMPARE(probe.result(target(QString())), std::nullopt);
    }

    // Real connects on loopback: a listening port answers with a figure, a closed one is
    // refused, and one whose backlog is full never answers and ends at the time-out.
    void realConnectsOnLoopback() {
        LoopbackPorts ports;
        QVERIFY(ports.open());

        LatencyProbe probe;
        probe.setDialer(&LatencyDialer::tcp());
        probe.setOptions({8, 400, 60'000});
        QSignalSpy changed(&probe, &LatencyProbe::changed);
        const LatencyTarget ok = target(QStringLiteral("127.0.0.1"), ports.answering.serverPort());
        const LatencyTarget refused = target(QStringLiteral("127.0.0.1"), ports.closed);
        const LatencyTarget hangs = target(QStringLiteral("127.0.0.1"), ports.full.serverPort());
        // Dialled beside the probe: still connecting once the probe has given up shows that
        // its no-answer came from the time-out.
        QTcpSocket witness;
        witness.connectToHost(QHostAddress::LocalHost, ports.full.serverPort());
        QCOMPARE(probe.measure({ok, refused, hangs}), 3);
        // Answers come from the event loop, even for a connect that loopback completes at once.
        QCOMPARE(probe.results().size(), 0);

        QTRY_COMPARE(probe.results().size(), 3);
        QCOMPARE(probe.result(ok)->kind, Latency::Kind::Answered);
        QVERIFY(probe.result(ok)->ms >= 1);
        QTRY_VERIFY(ports.answering.hasPendingConnections());
        QCOMPARE(probe.result(refused), Latency{});
        QCOMPARE(probe.result(hangs), Latency{});
        QCOMPARE(witness.state(), QAbstractSocket::ConnectingState);
        QCOMPARE(probe.inFlight(), 0);
        QCOMPARE(changed.count(), 3);
        // Every socket of the probe is gone with its attempt.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCOMPARE(probe.findChildren<QTcpSocket*>().size(), 0);
    }

    // A host name is looked up by Qt's resolver while the program goes on: the socket is still
    // looking up when measure() returns, and the figure comes later.
    void nameLookupDoesNotWait() {
        QTcpServer answering;
        QVERIFY(answering.listen(QHostAddress::LocalHost));
        LatencyProbe probe;
        probe.setDialer(&LatencyDialer::tcp());
        const LatencyTarget local = target(QStringLiteral("localhost"), answering.serverPort());
        QCOMPARE(probe.measure({local}), 1);
        const auto sockets = probe.findChildren<QTcpSocket*>();
        QCOMPARE(sockets.size(), 1);
        QCOMPARE(sockets.first()->state(), QAbstractSocket::HostLookupState);
        QTRY_VERIFY(probe.result(local).has_value());
        QCOMPARE(probe.result(local)->kind, Latency::Kind::Answered);
    }

    // A connect that never answers ends at the time-out and lets the next one start.
    void heldConnectEndsAtTheTimeout() {
        HeldDialer dialer;
        LatencyProbe probe;
        probe.setDialer(&dialer);
        probe.setOptions({1, 50, 60'000});
        QCOMPARE(probe.measure(targets(2)), 2);
        QCOMPARE(dialer.held.size(), 1);
        QTRY_COMPARE(dialer.held.size(), 2);
        QCOMPARE(probe.result(targets(1).first()), Latency{});
        QVERIFY(!dialer.held.first().attempt);  // the attempt was ended, not left open
        dialer.answer(17);
        QCOMPARE(probe.result(targets(2).last()), (Latency{Latency::Kind::Answered, 17}));
    }

    // At most maxParallel connects are open at once; the rest wait their turn.
    void boundedNumberAtATime() {
        HeldDialer dialer;
        LatencyProbe probe;
        probe.setDialer(&dialer);
        probe.setOptions({8, 60'000, 60'000});
        QCOMPARE(probe.measure(targets(20)), 20);
        QCOMPARE(probe.inFlight(), 8);
        QCOMPARE(probe.waiting(), 12);
        QCOMPARE(dialer.open(), 8);
        for (int i = 0; i < 3; ++i) dialer.answer(30 + i);
        QCOMPARE(dialer.held.size(), 11);
        QCOMPARE(dialer.open(), 8);
        while (probe.inFlight() > 0) dialer.answer(40);
        QCOMPARE(dialer.held.size(), 20);
        QCOMPARE(dialer.peak, 8);
        QCOMPARE(probe.results().size(), 20);
        QCOMPARE(probe.result(targets(2).last())->ms, 31);
    }

    // Each target is measured at most once a minute by the clock; a new one at once.
    void oncePerMinutePerTarget() {
        HeldDialer dialer;
        LatencyProbe probe;
        probe.setDialer(&dialer);
        QCOMPARE(probe.measure(targets(3)), 3);
        while (probe.inFlight() > 0) dialer.answer(20);
        QCOMPARE(probe.measure(targets(3)), 0);
        world.clock.ms += 59'000;
        QCOMPARE(probe.measure(targets(4)), 1);  // only the new one
        world.clock.ms += 1'000;
        QCOMPARE(probe.measure(targets(4)), 3);  // the first three, a minute on
        QCOMPARE(probe.measure(targets(4)), 0);
        // A clock set back does not hold figures back for good.
        world.clock.ms -= 3'600'000;
        QCOMPARE(probe.measure(targets(4)), 4);
        QCOMPARE(dialer.held.size(), 11);
        // Figures stay while new ones are taken.
        QCOMPARE(probe.result(targets(1).first())->ms, 20);
    }

    // reset() ends every connect, open or waiting, forgets the figures, and a late answer of
    // an ended connect is dropped.
    void resetEndsEverything() {
        HeldDialer dialer;
        LatencyProbe probe;
        probe.setDialer(&dialer);
        probe.setOptions({2, 60'000, 60'000});
        probe.measure(targets(5));
        dialer.answer(12);
        QCOMPARE(probe.results().size(), 1);
        QSignalSpy changed(&probe, &LatencyProbe::changed);
        probe.reset();
        QCOMPARE(changed.count(), 1);
        QCOMPARE(probe.inFlight(), 0);
        QCOMPARE(probe.waiting(), 0);
        QCOMPARE(probe.results().size(), 0);
        QCOMPARE(dialer.open(), 0);
        for (HeldDialer::Held& h : dialer.held)
            if (h.done) std::exchange(h.done, nullptr)(5);
        QCOMPARE(probe.results().size(), 0);
        // Measured again at once: the minute is forgotten with the figures.
        QCOMPARE(probe.measure(targets(5)), 5);
    }
};

QTEST_MAIN(TestLatencyProbe)
#include "test_latency_probe.moc"
