#include <QtTest>

#include "platform/networksetup_proxy.h"
#include "base/shell_words.h"
#include "support/fakes.h"

using Socks = NetworkSetupProxy::Socks;

namespace {

const QString kWifi = QStringLiteral("Wi-Fi");
const QString kPhone = QStringLiteral("Bob's iPhone");  // services are named by their users
const QString kBluetooth = QStringLiteral("Bluetooth PAN");
const Socks kCompany{true, QStringLiteral("socks.corp.example"), 1080};
const Socks kOurs{true, QStringLiteral("127.0.0.1"), 10808};

QStringList words(std::initializer_list<QString> args) {
    return QStringList{NetworkSetupProxy::TOOL} + QStringList(args);
}

}  // namespace

// networksetup as a Mac answers it, over a table of each service's SOCKS proxy.
class TestNetworkSetupProxy : public QObject {
    Q_OBJECT
    FakeShellRunner shell;
    QMap<QString, Socks> socks;
    bool listFails = false;

    ShellResult answer(const QStringList& w) {
        if (w.value(0) != NetworkSetupProxy::TOOL) return {127, {}};
        const QString option = w.value(1);
        const QString service = w.value(2);
        if (option == QLatin1String("-listallnetworkservices")) {
            if (listFails) return {1, {}};
            return {0,
                    {"An asterisk (*) denotes that a network service is disabled.", kWifi, kPhone,
                     "*" + kBluetooth}};
        }
        if (!socks.contains(service)) return {4, {"** Error: The parameters were not valid."}};
        Socks& s = socks[service];
        if (option == QLatin1String("-getsocksfirewallproxy")) {
            return {0,
                    {QStringLiteral("Enabled: %1").arg(s.enabled ? "Yes" : "No"),
                     QStringLiteral("Server: %1").arg(s.server),
                     QStringLiteral("Port: %1").arg(s.port), "Authenticated Proxy Enabled: 0"}};
        }
        if (option == QLatin1String("-setsocksfirewallproxy") && w.size() == 5) {
            s = {true, w.at(3), w.at(4).toInt()};
            return {0, {}};
        }
        if (option == QLatin1String("-setsocksfirewallproxystate") && w.size() == 4) {
            s.enabled = w.at(3) == QLatin1String("on");
            return {0, {}};
        }
        return {4, {}};
    }

    // The changing commands since the last call, as word lists.
    QList<QStringList> changes() {
        QList<QStringList> out;
        for (const QString& line : std::as_const(shell.ran)) {
            const QStringList w = ShellWords::split(line).value_or(QStringList{"<unsplittable>"});
            if (w.value(1).startsWith(QLatin1String("-set"))) out << w;
        }
        shell.ran.clear();
        return out;
    }

  private slots:
    void init() {
        shell.respond = [this](const QStringList& w) { return answer(w); };
        shell.ran.clear();
        listFails = false;
        socks = {{kWifi, {}}, {kPhone, kCompany}, {kBluetooth, {false, "10.0.0.9", 1080}}};
    }

    void onAndOffOverTwoServicesGivesTheUsersProxyBack() {
        NetworkSetupProxy proxy(shell);
        QVERIFY(proxy.isEnabled());  // the user's own counts
        QVERIFY(proxy.setServer(QStringLiteral("http://127.0.0.1:10808")));
        QVERIFY(changes().isEmpty());  // setting the server alone would switch it on

        QVERIFY(proxy.setEnabled(true));
        QCOMPARE(changes(), (QList<QStringList>{
                                words({"-setsocksfirewallproxy", kWifi, "127.0.0.1", "10808"}),
                                words({"-setsocksfirewallproxystate", kWifi, "on"}),
                                words({"-setsocksfirewallproxy", kPhone, "127.0.0.1", "10808"}),
                                words({"-setsocksfirewallproxystate", kPhone, "on"})}));
        QCOMPARE(socks.value(kWifi), kOurs);
        QCOMPARE(socks.value(kPhone), kOurs);
        QVERIFY(proxy.setEnabled(true));  // a second start keeps the first backup
        changes();

        QVERIFY(proxy.setEnabled(false));
        QCOMPARE(changes(),
                 (QList<QStringList>{
                     words({"-setsocksfirewallproxystate", kWifi, "off"}),
                     words({"-setsocksfirewallproxy", kPhone, "socks.corp.example", "1080"}),
                     words({"-setsocksfirewallproxystate", kPhone, "on"})}));
        QVERIFY(!socks.value(kWifi).enabled);
        QCOMPARE(socks.value(kPhone), kCompany);
        QCOMPARE(socks.value(kBluetooth), (Socks{false, "10.0.0.9", 1080}));  // disabled: untouched
        QVERIFY(proxy.snapshot().isEmpty());
    }

    void withNothingKeptOnlyOurOwnProxyIsSwitchedOff() {
        socks[kWifi] = kOurs;  // left on by a run that died
        NetworkSetupProxy proxy(shell);
        QVERIFY(proxy.setEnabled(false));
        QCOMPARE(changes(),
                 (QList<QStringList>{words({"-setsocksfirewallproxystate", kWifi, "off"})}));
        QCOMPARE(socks.value(kPhone), kCompany);
    }

    void aSnapshotRestoresInTheNextRun() {
        QByteArray saved;
        {
            NetworkSetupProxy run1(shell);
            QVERIFY(run1.snapshot().isEmpty());
            QVERIFY(run1.setEnabled(true));
            saved = run1.snapshot();
        }
        QCOMPARE(socks.value(kPhone), kOurs);
        NetworkSetupProxy run2(shell);
        changes();
        QVERIFY(!run2.restore("{\"socks\":[{\"service\":\"Wi-Fi\"}]}"));
        QVERIFY(!run2.restore("not json"));
        QVERIFY(changes().isEmpty());
        QVERIFY(run2.restore(saved));
        QCOMPARE(socks.value(kPhone), kCompany);
        QVERIFY(!socks.value(kWifi).enabled);
    }

    void failuresAreReportedAndChangeNothingTheyCannotUndo() {
        NetworkSetupProxy proxy(shell);
        listFails = true;
        QVERIFY(!proxy.setEnabled(true));
        QVERIFY(!proxy.setEnabled(false));
        QVERIFY(!proxy.isEnabled());
        listFails = false;
        // A service whose settings cannot be read is not switched: they could not be put back.
        socks.remove(kPhone);
        QVERIFY(!proxy.setEnabled(true));
        QVERIFY(changes().isEmpty());
        QVERIFY(!proxy.setServer(QStringLiteral("http://127.0.0.1")));
    }
};

QTEST_GUILESS_MAIN(TestNetworkSetupProxy)
#include "test_networksetup_proxy.moc"
