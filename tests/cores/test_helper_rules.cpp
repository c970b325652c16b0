// The helper's readers of outside data (a caller's configuration, the installed deployment
// settings) and the firewall table it writes. The scripts are also checked by nft itself when
// the test runs as root.
#include <QProcess>
#include <QtTest>

#include "kill_switch.h"
#include "request.h"

namespace {

// Returned as a QString so the checks can use startsWith, contains and indexOf on it.
QString scriptFor(const FirewallPlan& p) {
    return QString::fromStdString(firewallScript(p));
}

// nft's own verdict on a script, without applying it (--check). Empty when it accepts it.
QString nftRejects(const QString& program, const std::string& script) {
    QProcess nft;
    nft.start(program, {QStringLiteral("-c"), QStringLiteral("-f"), QStringLiteral("-")});
    if (!nft.waitForStarted()) return {};
    nft.write(QByteArray::fromStdString(script));
    // With "-f -" nft reads the script from its standard input, so it needs the end of input
    // before it can give a verdict. With the channel left open, waitForFinished would run into its
    // timeout.
    nft.closeWriteChannel();
    nft.waitForFinished();
    return nft.exitCode() == 0 ? QString() : QString::fromUtf8(nft.readAllStandardError());
}

}  // namespace

// The slots share no fields, so each can run alone or in any order. requestReader runs once for
// each row of requestReader_data.
class HelperRulesTest : public QObject {
    Q_OBJECT

  private slots:
    void requestReader_data() {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<QString>("device");
        QTest::addColumn<int>("mtu");
        // Refused rows leave device and mtu at these defaults, because requestReader returns
        // before it compares them.
        const auto row = [](const char* name, QByteArray text, bool ok, const char* device = "",
                            int mtu = 0) {
            QTest::newRow(name) << text << ok << QString::fromLatin1(device) << mtu;
        };
        row("no tun object: defaults", "{\"outbounds\":[]}", true, "vantiro0", 9000);
        row("name and mtu", "{\"tun\":{\"name\":\"vantiro7\",\"mtu\":1400}}", true, "vantiro7",
            1400);
        row("not json", "{", false);
        row("array", "[]", false);
        row("tun not an object", "{\"tun\":\"vantiro0\"}", false);
        row("another program's device", "{\"tun\":{\"name\":\"eth0\"}}", false);
        row("prefix alone", "{\"tun\":{\"name\":\"vantiro\"}}", false);
        // Seven letters and nine digits make 16 characters, one more than a Linux interface name
        // can hold.
        row("too long", "{\"tun\":{\"name\":\"vantiro123456789\"}}", false);
        row("upper case", "{\"tun\":{\"name\":\"vantiroA\"}}", false);
        row("shell word", "{\"tun\":{\"name\":\"vantiro0;ls\"}}", false);
        row("name not a string", "{\"tun\":{\"name\":5}}", false);
        row("mtu too small", "{\"tun\":{\"mtu\":1279}}", false);
        row("mtu too large", "{\"tun\":{\"mtu\":65521}}", false);
        // This is 2^64 - 1, which becomes -1 when cut down to a 32-bit int. The row wants a
        // refusal, not a wrapped value.
        row("mtu wraps", "{\"tun\":{\"mtu\":18446744073709551615}}", false);
        row("mtu text", "{\"tun\":{\"mtu\":\"9000\"}}", false);
        row("deep nesting", QByteArray(100, '[') + QByteArray(100, ']'), false);
        // Inside a string the 100 brackets are plain data; a depth count that ignored the quotes
        // would refuse this text.
        row("brackets inside a string do not count", "{\"a\":\"" + QByteArray(100, '[') + "\"}",
            true, "vantiro0", 9000);
        // The padding alone is kMaxConfigBytes long and the JSON around it adds 10 bytes, so the
        // text is 10 over the cap. It is well formed, which leaves its size as the reason to
        // refuse it.
        QByteArray big = "{\"pad\":\"" + QByteArray(int(kMaxConfigBytes), 'x') + "\"}";
        row("over the size cap", big, false);
    }
    void requestReader() {
        QFETCH(QByteArray, text);
        QFETCH(bool, ok);
        TunnelRequest r;
        std::string error;
        QCOMPARE(parseTunnelRequest(text.toStdString(), r, error), ok);
        if (!ok) {
            QVERIFY(!error.empty());
            return;
        }
        QTEST(QString::fromStdString(r.device), "device");
        QTEST(r.mtu, "mtu");
        // The engine gets exactly what the caller sent.
        QCOMPARE(QByteArray::fromStdString(r.config), text);
    }

    void deploymentHosts() {
        std::string error;
        const auto hosts =
            parseApiHosts("{\"api_hosts\":[\"api.example.com\",\"10.0.0.1\",\"::1\"]}", error);
        QCOMPARE(hosts.size(), size_t(3));
        QCOMPARE(QString::fromStdString(hosts[0]), QStringLiteral("api.example.com"));
        // An empty list is an error too, not a deployment without hosts. The entry with "}; flush"
        // carries nft syntax that must not pass as a host name.
        for (const char* bad :
             {"{\"api_hosts\":[]}", "{\"api_hosts\":\"a.example\"}", "{\"api_hosts\":[\"a b\"]}",
              "{\"api_hosts\":[\"x}; flush\"]}", "{\"other\":1}", "nonsense"}) {
            // Cleared on each pass, or the message from the previous bad text would satisfy the
            // check below.
            error.clear();
            QVERIFY2(parseApiHosts(bad, error).empty(), bad);
            QVERIFY(!error.empty());
        }
        error.clear();
        QVERIFY(readApiHosts("/nonexistent/deployment.json", error).empty());
        QVERIFY(!error.empty());
    }

    // Literal addresses go through the same asynchronous lookup without a name server.
    void literalHostsResolveToThemselves() {
        std::vector<std::string> v4, v6;
        // The results are split by address family, and the address given twice comes back once.
        resolveHosts({"192.0.2.7", "2001:db8::5", "192.0.2.7"}, v4, v6, 2000);
        QCOMPARE(v4, std::vector<std::string>{"192.0.2.7"});
        QCOMPARE(v6, std::vector<std::string>{"2001:db8::5"});
    }

    void firewallTable() {
        FirewallPlan off;
        // Nothing wanted: the table is only removed.
        QCOMPARE(scriptFor(off),
                 QStringLiteral("table inet vantiro {}\ndelete table inet vantiro\n"));

        FirewallPlan armed;
        armed.armed = true;
        armed.engineUid = 987;
        // Only the first entry is an IPv4 address. The last one, copied as it stands, would close
        // the set and add a flush command to the script; api6 likewise holds an address of the
        // wrong family.
        armed.api4 = {"192.0.2.10", "not-an-address", "1.2.3.4 } ; flush ruleset ; {"};
        armed.api6 = {"2001:db8::1", "192.0.2.10"};
        const QString a = scriptFor(armed);
        // nft refuses to delete a table that does not exist, so the empty declaration comes first
        // and makes the delete work on a first run as well.
        QVERIFY(a.startsWith(QStringLiteral("table inet vantiro {}\ndelete table inet vantiro\n")));
        QVERIFY(a.contains(QStringLiteral("policy drop;")));
        QVERIFY(a.contains(QStringLiteral("meta skuid 987 accept")));
        QVERIFY(a.contains(QStringLiteral("oifname \"lo\" accept")));
        // The closing brace is part of the match, so one more element after the address would fail
        // the check.
        QVERIFY(a.contains(QStringLiteral("elements = { 192.0.2.10 }")));
        QVERIFY(a.contains(QStringLiteral("elements = { 2001:db8::1 }")));
        QVERIFY(!a.contains(QStringLiteral("flush")));
        QVERIFY(!a.contains(QStringLiteral("10.0.0.0/8")));
        QVERIFY(!a.contains(QStringLiteral("dport 53")));

        // Differs from armed in allowLan alone, so the ranges found below come from that switch.
        FirewallPlan lan = armed;
        lan.allowLan = true;
        const QString l = scriptFor(lan);
        for (const char* range : {"10.0.0.0/8", "172.16.0.0/12", "192.168.0.0/16", "169.254.0.0/16",
                                  "fc00::/7", "fe80::/10"}) {
            QVERIFY2(l.contains(QLatin1String(range)), range);
        }

        // A tunnel without the kill switch: traffic flows, but name lookups only by the device.
        FirewallPlan tunnel;
        tunnel.device = "vantiro0";
        tunnel.engineUid = 987;
        const QString t = scriptFor(tunnel);
        QVERIFY(t.contains(QStringLiteral("policy accept;")));
        QVERIFY(t.contains(QStringLiteral("oifname != \"vantiro0\" udp dport 53 drop")));
        QVERIFY(t.contains(QStringLiteral("oifname != \"vantiro0\" tcp dport 53 drop")));
        // nft tries the rules of a chain from the top and an accept ends the chain for that
        // packet. The engine's accept must therefore stand before the port 53 drops, or its own
        // lookups would be dropped.
        QVERIFY(t.indexOf(QStringLiteral("skuid")) < t.indexOf(QStringLiteral("dport 53")));
        QVERIFY(!t.contains(QStringLiteral("@api4")));

        // A device name the helper would not make never reaches the script.
        FirewallPlan hostile = lan;
        // The quote would end the interface name early, and the # would turn the rest of the line
        // into a comment.
        hostile.device = "x\" accept ; #";
        QVERIFY(!scriptFor(hostile).contains(QStringLiteral("accept ; #")));

        const QString nft =
            QStandardPaths::findExecutable(QStringLiteral("nft"), {"/usr/sbin", "/sbin"});
        // The text checks above have already run by now; only nft's own check is skipped.
        if (geteuid() != 0 || nft.isEmpty()) QSKIP("nft's own check needs root and nft");
        FirewallPlan both = lan;
        both.device = "vantiro0";
        for (const FirewallPlan& p : {off, armed, lan, tunnel, both}) {
            const QString why = nftRejects(nft, firewallScript(p));
            QVERIFY2(why.isEmpty(), qPrintable(why + scriptFor(p)));
        }
    }
};

QTEST_GUILESS_MAIN(HelperRulesTest)
#include "test_helper_rules.moc"
