// The helper as it is installed: its real build, whose every call polkit decides, with Debian's
// polkitd on the same private system bus reading the helper's action and rule. Without a login
// session the callers have no active session, so the rule's group netdev is what allows: one
// local user in it connects, another is refused and nothing appears. Then the requests the
// helper must refuse without leaving anything half set up.
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QtTest>
#include <memory>

#include "connection/tunnel_texts.h"
#include "core_config_builder.h"
#include "l10n/app_localization_delegate.h"
#include "support/helper_bus.h"
#include "support/netns_lab.h"

namespace {

constexpr const char* kInvalidConfig = "com.vantiro.Helper.Error.InvalidConfig";
constexpr const char* kNotAuthorized = "com.vantiro.Helper.Error.NotAuthorized";
constexpr const char* kBusy = "com.vantiro.Helper.Error.Busy";

QDBusMessage helperCall(const QString& method, const QVariantList& args = {}) {
    QDBusMessage m = QDBusMessage::createMethodCall("com.vantiro.Helper", "/com/vantiro/Helper",
                                                    "com.vantiro.Helper1", method);
    m.setArguments(args);
    return m;
}

}  // namespace

class TunPolkitTest : public QObject {
    Q_OBJECT
    std::unique_ptr<NetnsLab> lab;
    std::unique_ptr<HelperBus> hb;
    int busNames = 0;

    QByteArray config() const {
        CoreConfigBuilder::Request r;
        r.mode = QStringLiteral("global");
        r.interfaces = QStringLiteral("tun");
        r.exit = lab->lineExit();
        return CoreConfigBuilder::build(r);
    }
    // A connection of the test's own (root) to the private bus.
    QDBusConnection connectBus() {
        const QString name = QStringLiteral("polkit-test-%1").arg(++busNames);
        return QDBusConnection::connectToBus(hb->busAddress(), name);
    }
    // Leaves the bus: once no object refers to the connection it closes.
    static void leave(QDBusConnection& bus) {
        const QString name = bus.name();
        bus = QDBusConnection(QString());
        QDBusConnection::disconnectFromBus(name);
    }
    std::unique_ptr<QProcess> startZrt(const QString& user) {
        return lab->startTunnelCore(config(),
                                    [&](const QStringList& zrt) { return hb->asUser(user, zrt); });
    }
    bool armed() const { return hb->state().contains("'kill_switch': <'armed'>"); }

  private slots:
    void initTestCase() {
        AppLocalizationDelegate::apply({QStringLiteral("en"), QStringLiteral("US")});
        lab = std::make_unique<NetnsLab>(QStringLiteral("pk"));
        if (!lab->setUp()) {
            const QByteArray why = "network namespaces cannot be made here: " + lab->why().toUtf8();
            QSKIP(why.constData());
        }
        hb = std::make_unique<HelperBus>(*lab, QStringLiteral("pk"), HelperBus::Authority::Polkit);
        if (!hb->setUp()) QSKIP(qPrintable(hb->why()));
        QVERIFY(hb->startHelper());
    }
    void cleanupTestCase() {
        hb.reset();
        lab.reset();
    }

    void theGroupAllowsAndAnyoneElseIsRefused() {
        // Outside netdev: refused, with the client's own text for it, and nothing appears.
        auto refused = startZrt(hb->otherUser());
        QCOMPARE(refused->state(), QProcess::NotRunning);
        QCOMPARE(refused->exitCode(), TunnelTexts::kMissingRightExit);
        QVERIFY(refused->readAllStandardError().contains("not allowed"));
        QCOMPARE(TunnelTexts::forExit(refused->exitCode()), TunnelTexts::missingRight());
        QVERIFY(hb->tunnelGone());
        QVERIFY(hb->tableGone());
        const auto ks =
            hb->call({"com.vantiro.Helper1.SetKillSwitch", "true", "false"}, hb->otherUser());
        QVERIFY(ks.code != 0);
        QVERIFY2(ks.err.contains(kNotAuthorized), ks.err.constData());
        QVERIFY(hb->tableGone());

        // In netdev: the tunnel comes up for that user and carries traffic.
        auto zrt = startZrt(hb->allowedUser());
        QVERIFY2(zrt->state() == QProcess::Running, zrt->readAllStandardError().constData());
        QVERIFY(hb->state().contains(QByteArray("'owner_uid': <uint32 ") +
                                     QByteArray::number(HelperBus::uidOf(hb->allowedUser())) +
                                     ">"));
        const auto page = lab->inClient({"curl", "-sS", "--noproxy", "*", "-m", "8",
                                         QStringLiteral("http://%1:%2/hello.txt")
                                             .arg(NetnsLab::kTarget)
                                             .arg(NetnsLab::kWebPort)});
        QVERIFY2(page.code == 0, page.err.constData());
        QCOMPARE(page.out, lab->helloText());
        // Nobody outside the group brings it down or arms the switch under it.
        const auto down = hb->call({"com.vantiro.Helper1.Disconnect"}, hb->otherUser());
        QVERIFY2(down.err.contains(kNotAuthorized), down.err.constData());
        QVERIFY(hb->state().contains("'tunnel': <'up'>"));
        zrt->terminate();
        QVERIFY(zrt->waitForFinished(15000));
        QCOMPARE(zrt->exitCode(), 0);
        QVERIFY(hb->tunnelGone());
    }

    // Requests the helper refuses: each answered with its error, nothing made, and the kill
    // switch left as it was (armed here).
    void badRequestsLeaveNothingBehind_data() {
        QTest::addColumn<QByteArray>("request");
        QTest::newRow("too large")
            << QByteArray("{\"pad\":\"" + QByteArray(300 * 1024, 'x') + "\"}");
        QTest::newRow("not json") << QByteArray("{\"tun\":");
        QTest::newRow("another device") << QByteArray("{\"tun\":{\"name\":\"eth0\"}}");
        QTest::newRow("mtu out of range") << QByteArray("{\"tun\":{\"mtu\":100}}");
    }
    void badRequestsLeaveNothingBehind() {
        QFETCH(QByteArray, request);
        QVERIFY(hb->setKillSwitch(true));
        QDBusConnection bus = connectBus();
        QVERIFY(bus.isConnected());
        const QDBusMessage reply =
            bus.call(helperCall("Connect", {QString::fromUtf8(request)}), QDBus::Block, 20000);
        QCOMPARE(reply.errorName(), QString::fromLatin1(kInvalidConfig));
        QVERIFY(hb->tunnelGone());
        QVERIFY(armed());
        QVERIFY(hb->state().contains("'tunnel': <'down'>"));
        leave(bus);
    }

    // A second Connect while the first is being decided is busy; a caller that leaves before
    // its answer leaves nothing up.
    void aSecondCallerIsBusyAndAVanishedOneLeavesNothing() {
        QVERIFY(hb->setKillSwitch(true));
        QDBusConnection first = connectBus(), second = connectBus();
        {
            QDBusPendingCall one = first.asyncCall(
                                 helperCall("Connect", {QString::fromUtf8(config())}), 20000),
                             two = second.asyncCall(
                                 helperCall("Connect", {QString::fromUtf8(config())}), 20000);
            one.waitForFinished();
            two.waitForFinished();
            // Whichever the helper heard first is brought up.
            QStringList answers{one.error().name(), two.error().name()};
            answers.sort();
            QCOMPARE(answers, (QStringList{QString(), QString::fromLatin1(kBusy)}));
        }
        QTRY_VERIFY_WITH_TIMEOUT(hb->state().contains("'tunnel': <'up'>"), 20000);
        leave(second);
        // The owner leaving the bus takes its tunnel with it.
        leave(first);
        QTRY_VERIFY_WITH_TIMEOUT(hb->tunnelGone(), 10000);
        QVERIFY(armed());

        QDBusConnection gone = connectBus();
        gone.asyncCall(helperCall("Connect", {QString::fromUtf8(config())}), 20000);
        leave(gone);
        // The helper has answered it (or dropped what it made) once it answers the next call.
        QDBusConnection after = connectBus();
        QTRY_VERIFY_WITH_TIMEOUT(after.call(helperCall("State"), QDBus::Block, 5000).type() ==
                                         QDBusMessage::ReplyMessage &&
                                     hb->state().contains("'tunnel': <'down'>") && hb->tunnelGone(),
                                 10000);
        QVERIFY(armed());
        leave(after);
        QVERIFY(hb->setKillSwitch(false));
        QVERIFY(hb->tableGone());
    }
};

QTEST_GUILESS_MAIN(TunPolkitTest)
#include "test_tun_polkit.moc"
