/*
 * Tests NetworkSetupProxy and ProxyBackup against an in-memory table of SOCKS settings in place of
 * the Mac's real ones. A command goes to the fake shell, whose respond hook calls answer(), and
 * that reads or edits the table. The shell also logs its command lines, which changes() turns into
 * word lists, so a test can check both what was asked for and what state it left. The backup lives
 * in a temporary directory, and init() resets hook, log, table and backup file before each test,
 * so the tests do not depend on their order.
 */
#include <QtTest>

#include "base/shell_words.h"
#include "connection/proxy_backup.h"
#include "platform/networksetup_proxy.h"
#include "support/fakes.h"

using Socks = NetworkSetupProxy::Socks;
Q_DECLARE_METATYPE(NetworkSetupProxy::Socks)

namespace {

const QString kOursAddress = QStringLiteral("http://127.0.0.1:10808");
const QString kWifi = QStringLiteral("Wi-Fi");
// The space and the apostrophe have to survive quoting on the way into the shell and splitting on
// the way out, or the command comparisons fail.
const QString kPhone = QStringLiteral("Bob's iPhone");       // services are named by their users
const QString kUsb = QStringLiteral("USB 10/100/1000 LAN");  // ... and may hold a '/'
const QString kBluetooth = QStringLiteral("Bluetooth PAN");
const Socks kCompany{true, QStringLiteral("socks.corp.example"), 1080};
const Socks kOurs{true, QStringLiteral("127.0.0.1"), 10808};
// Off, yet with a server filled in: a restore has to bring back the server and port as well as the
// off state.
const Socks kOldUsb{false, QStringLiteral("10.0.0.7"), 1081};

// Builds an expected command in the shape changes() returns: the tool's name first, then its
// arguments.
QStringList words(std::initializer_list<QString> args) {
    return QStringList{NetworkSetupProxy::TOOL} + QStringList(args);
}

}  // namespace

// networksetup as a Mac answers it, over a table of each service's SOCKS proxy.
class TestNetworkSetupProxy : public QObject {
    Q_OBJECT
    FakeShellRunner shell;
    // Keyed by service name. Removing an entry makes commands about that service fail, which is
    // how a test simulates unreadable settings.
    QMap<QString, Socks> socks;
    QStringList listed;  // the enabled services, in networksetup's order
    bool listFails = false;
    QTemporaryDir dir;

    // Plays the tool for one command, given as words, and returns exit code and output lines. Code
    // 127 stands for a program the shell cannot find.
    ShellResult answer(const QStringList& w) {
        if (w.value(0) != NetworkSetupProxy::TOOL) return {127, {}};
        const QString option = w.value(1);
        const QString service = w.value(2);
        if (option == QLatin1String("-listallnetworkservices")) {
            if (listFails) return {1, {}};
            // A heading comes first and a disabled service carries a leading asterisk. Neither
            // line is a usable service name, so the caller has to skip both.
            return {0, QStringList{"An asterisk (*) denotes that a network service is disabled."} +
                           listed + QStringList{"*" + kBluetooth}};
        }
        if (!socks.contains(service)) return {4, {"** Error: The parameters were not valid."}};
        // A reference, so the set options below edit the table itself. The contains() check above
        // keeps operator[] from adding an entry for an unknown name.
        Socks& s = socks[service];
        if (option == QLatin1String("-getsocksfirewallproxy")) {
            return {0,
                    {QStringLiteral("Enabled: %1").arg(s.enabled ? "Yes" : "No"),
                     QStringLiteral("Server: %1").arg(s.server),
                     QStringLiteral("Port: %1").arg(s.port), "Authenticated Proxy Enabled: 0"}};
        }
        // Setting a server also switches the proxy on, hence the fixed true. Callers that want it
        // off must send the state command afterwards. The five words are tool, option, service,
        // host and port.
        if (option == QLatin1String("-setsocksfirewallproxy") && w.size() == 5) {
            s = {true, w.at(3), w.at(4).toInt()};
            return {0, {}};
        }
        if (option == QLatin1String("-setsocksfirewallproxystate") && w.size() == 4) {
            s.enabled = w.at(3) == QLatin1String("on");
            return {0, {}};
        }
        // An unknown option or a wrong number of words fails, so a malformed command shows up in
        // the caller's result.
        return {4, {}};
    }

    // The changing commands since the last call, as word lists.
    QList<QStringList> changes() {
        QList<QStringList> out;
        for (const QString& line : std::as_const(shell.ran)) {
            const QStringList w = ShellWords::split(line).value_or(QStringList{"<unsplittable>"});
            // The prefix keeps both set options and drops the -get and -list queries, so the
            // expected lists need not say how often the class reads.
            if (w.value(1).startsWith(QLatin1String("-set"))) out << w;
        }
        // Each call starts a new log. Calling changes() and ignoring the result is therefore a way
        // to forget earlier commands.
        shell.ran.clear();
        return out;
    }

    QString backupFile() const { return dir.filePath(QStringLiteral("system-proxy.backup")); }

  private slots:
    void init() {
        shell.respond = [this](const QStringList& w) { return answer(w); };
        shell.ran.clear();
        listFails = false;
        listed = QStringList{kWifi, kPhone, kUsb};
        // Wi-Fi gets a default entry: off, no server, port 0. Bluetooth has settings but is not in
        // listed, so it counts as disabled.
        socks = {{kWifi, {}},
                 {kPhone, kCompany},
                 {kUsb, kOldUsb},
                 {kBluetooth, {false, "10.0.0.9", 1080}}};
        // The directory lives as long as the test object, so a backup kept by one test would
        // otherwise be found by the next.
        QFile::remove(backupFile());
    }

    // Walks the whole cycle: save, switch on, restore. The exact commands are compared at both
    // changes, since their order matters to the final state.
    void onAndOffThroughTheBackupGivesTheUsersProxyBack() {
        NetworkSetupProxy proxy(shell);
        const ProxyBackup backup(backupFile());
        QVERIFY(proxy.isEnabled());  // the user's own counts
        QCOMPARE(proxy.currentServer(), QStringLiteral("http://socks.corp.example:1080"));
        // One flat object with "service/field" keys in sorted order and text values. As a service
        // name may hold slashes itself, the field is what follows the last one: "USB 10/100/1000
        // LAN/Port" is the field Port. Disabled Bluetooth is absent.
        QCOMPARE(proxy.snapshot(),
                 QByteArray(
                     "{\"Bob's iPhone/Enabled\":\"Yes\",\"Bob's iPhone/Port\":\"1080\","
                     "\"Bob's iPhone/Server\":\"socks.corp.example\","
                     "\"USB 10/100/1000 LAN/Enabled\":\"No\",\"USB 10/100/1000 LAN/Port\":\"1081\","
                     "\"USB 10/100/1000 LAN/Server\":\"10.0.0.7\","
                     "\"Wi-Fi/Enabled\":\"No\",\"Wi-Fi/Port\":\"0\",\"Wi-Fi/Server\":\"\"}"));
        // Must come before the switch-on: a snapshot taken later would hold our own address as the
        // user's.
        backup.saveBeforeChange(proxy);
        QVERIFY(backup.held());
        QVERIFY(proxy.setServer(kOursAddress));
        QVERIFY(changes().isEmpty());  // setting the server alone would switch it on

        QVERIFY(proxy.setEnabled(true));
        QCOMPARE(changes(), (QList<QStringList>{
                                words({"-setsocksfirewallproxy", kWifi, "127.0.0.1", "10808"}),
                                words({"-setsocksfirewallproxystate", kWifi, "on"}),
                                words({"-setsocksfirewallproxy", kPhone, "127.0.0.1", "10808"}),
                                words({"-setsocksfirewallproxystate", kPhone, "on"}),
                                words({"-setsocksfirewallproxy", kUsb, "127.0.0.1", "10808"}),
                                words({"-setsocksfirewallproxystate", kUsb, "on"})}));
        for (const QString& service : listed) QCOMPARE(socks.value(service), kOurs);
        QCOMPARE(proxy.currentServer(), kOursAddress);

        QVERIFY(backup.restore(proxy, kOursAddress));
        // Wi-Fi had no server, so it is only switched off. For the others the state command comes
        // last, because setting the server switches the proxy on: USB would stay on without its
        // final "off".
        QCOMPARE(changes(),
                 (QList<QStringList>{
                     words({"-setsocksfirewallproxystate", kWifi, "off"}),
                     words({"-setsocksfirewallproxy", kPhone, "socks.corp.example", "1080"}),
                     words({"-setsocksfirewallproxystate", kPhone, "on"}),
                     words({"-setsocksfirewallproxy", kUsb, "10.0.0.7", "1081"}),
                     words({"-setsocksfirewallproxystate", kUsb, "off"})}));
        QVERIFY(!socks.value(kWifi).enabled);
        QCOMPARE(socks.value(kPhone), kCompany);
        QCOMPARE(socks.value(kUsb), kOldUsb);
        QCOMPARE(socks.value(kBluetooth), (Socks{false, "10.0.0.9", 1080}));  // disabled: untouched
        QVERIFY(!backup.held());
    }

    // A run that died connected: the next start puts back what it kept; a service enabled since
    // loses only our proxy, and one that has gone is left out.
    void theNextStartPutsTheBackupBack() {
        const ProxyBackup backup(backupFile());
        {
            // The scope ends run1 without a restore, as a dead process would, so run2 starts with
            // nothing remembered from it.
            NetworkSetupProxy run1(shell);
            backup.saveBeforeChange(run1);
            QVERIFY(run1.setEnabled(true));
        }
        listed = QStringList{kPhone, kUsb, kBluetooth};  // Wi-Fi switched off, Bluetooth on
        // Bluetooth now carries our proxy but has no entry in the backup, so there is no earlier
        // server to give back and off is all that can be asked.
        socks[kBluetooth] = kOurs;
        // Throws away run1's commands, which do name Wi-Fi, so the loop at the end sees only those
        // of the recovery.
        changes();
        NetworkSetupProxy run2(shell);
        backup.recoverAtStart(run2, kOursAddress);
        QVERIFY(!backup.held());
        QCOMPARE(socks.value(kPhone), kCompany);
        QCOMPARE(socks.value(kUsb), kOldUsb);
        QVERIFY(!socks.value(kBluetooth).enabled);
        // The third word is the service. Wi-Fi is still in the backup but no longer listed, so no
        // changing command may name it.
        for (const QStringList& w : changes())
            QVERIFY2(w.value(2) != kWifi, qPrintable(w.join(' ')));
    }

    // With no backup, only a proxy that is ours everywhere it is on is switched off.
    void withoutABackupTheUsersProxyIsLeftAlone_data() {
        QTest::addColumn<Socks>("wifi");
        QTest::addColumn<Socks>("phone");
        QTest::addColumn<bool>("wifiOn");
        QTest::addColumn<bool>("phoneOn");
        const Socks off{false, "socks.corp.example", 1080};
        QTest::newRow("ours left on") << kOurs << off << false << false;
        QTest::newRow("the user's own") << Socks{} << kCompany << false << true;
        // One enabled service has a foreign server, so nothing is switched and even our own proxy
        // on Wi-Fi stays on.
        QTest::newRow("ours beside the user's") << kOurs << kCompany << true << true;
    }
    void withoutABackupTheUsersProxyIsLeftAlone() {
        QFETCH(Socks, wifi);
        QFETCH(Socks, phone);
        QFETCH(bool, wifiOn);
        QFETCH(bool, phoneOn);
        socks[kWifi] = wifi;
        socks[kPhone] = phone;
        NetworkSetupProxy proxy(shell);
        const ProxyBackup backup(backupFile());
        // Having no backup is not a failure: the call returns true in all three rows, whether or
        // not it switches anything.
        QVERIFY(backup.restore(proxy, kOursAddress));
        QCOMPARE(socks.value(kWifi).enabled, wifiOn);
        QCOMPARE(socks.value(kPhone).enabled, phoneOn);
        QCOMPARE(socks.value(kPhone).server, phone.server);
    }

    // The later rows each spoil one thing in an otherwise complete Wi-Fi entry, so each shows one
    // rule of the format. The bad port, 70000, is above 65535, the highest a port can be.
    void aBadSnapshotChangesNothing_data() {
        QTest::addColumn<QByteArray>("text");
        QTest::newRow("not json") << QByteArray("not json");
        QTest::newRow("empty object") << QByteArray("{}");
        QTest::newRow("the old list form") << QByteArray("{\"socks\":[{\"service\":\"Wi-Fi\"}]}");
        QTest::newRow("no service") << QByteArray("{\"Enabled\":\"Yes\"}");
        QTest::newRow("a field missing")
            << QByteArray("{\"Wi-Fi/Enabled\":\"Yes\",\"Wi-Fi/Server\":\"h\"}");
        QTest::newRow("an unknown field") << QByteArray(
            "{\"Wi-Fi/Enabled\":\"Yes\",\"Wi-Fi/Server\":\"h\",\"Wi-Fi/Port\":\"1\",\"Wi-Fi/"
            "User\":\"x\"}");
        QTest::newRow("a bad state") << QByteArray(
            "{\"Wi-Fi/Enabled\":\"maybe\",\"Wi-Fi/Server\":\"h\",\"Wi-Fi/Port\":\"1\"}");
        QTest::newRow("a bad port") << QByteArray(
            "{\"Wi-Fi/Enabled\":\"Yes\",\"Wi-Fi/Server\":\"h\",\"Wi-Fi/Port\":\"70000\"}");
        QTest::newRow("a number, not a text")
            << QByteArray("{\"Wi-Fi/Enabled\":\"Yes\",\"Wi-Fi/Server\":\"h\",\"Wi-Fi/Port\":1080}");
    }
    void aBadSnapshotChangesNothing() {
        QFETCH(QByteArray, text);
        NetworkSetupProxy proxy(shell);
        QVERIFY(!proxy.restore(text));
        // The text has to be judged as a whole before the first command, or a half-good snapshot
        // would leave a half-changed system.
        QVERIFY(changes().isEmpty());
    }

    void failuresAreReportedAndChangeNothingTheyCannotUndo() {
        NetworkSetupProxy proxy(shell);
        // Without the list no service is known, so switching on and switching off both report
        // failure and the getters answer as if nothing were set.
        listFails = true;
        QVERIFY(!proxy.setEnabled(true));
        QVERIFY(!proxy.setEnabled(false));
        QVERIFY(!proxy.isEnabled());
        QVERIFY(proxy.snapshot().isEmpty());
        QVERIFY(proxy.currentServer().isEmpty());
        listFails = false;
        // A service whose settings cannot be read is not switched: they could not be put back.
        socks.remove(kPhone);
        // One unreadable service empties the whole snapshot and blocks the switch-on for Wi-Fi and
        // USB too. The reading must therefore be finished before the first change.
        QVERIFY(proxy.snapshot().isEmpty());
        QVERIFY(!proxy.setEnabled(true));
        QVERIFY(changes().isEmpty());
        // An address without a port is refused.
        QVERIFY(!proxy.setServer(QStringLiteral("http://127.0.0.1")));
    }
};

// Needs no display. The .moc include below is required because the Q_OBJECT class is defined in a
// .cpp file.
QTEST_GUILESS_MAIN(TestNetworkSetupProxy)
#include "test_networksetup_proxy.moc"
