// The one filter between diagnostics and what a person or a file sees, the recent-log ring and
// the debug log that feeds it.
#include <QtTest>

#include "base/debug_log.h"
#include "base/log_filter.h"
#include "base/log_ring.h"
#include "support/log_capture.h"

namespace {

// The rows and the remembered-secret test share this value. It stands in none of the expected
// texts, so finding it in filtered output can only mean that it came through from the input.
const QString kToken = QStringLiteral("9f2c4e7a1b3d5f60a8c2e4f6b1d3a5c7");
const QString kPassword = QStringLiteral("Hunter2-Secret!");
// The dots, the plus tag and the two-part domain all belong to the address. The debug log test
// expects exactly `[e-mail]` in its place, so a mask that stopped at the plus sign or at the first
// dot of the domain would leave a rest behind and fail there.
const QString kEmail = QStringLiteral("alice.smith+vpn@example.co.uk");

}  // namespace

// Qt Test pairs a slot named `x_data` with the slot `x` and runs `x` once for each row the first
// one adds; a slot without such a partner runs once.
class TestLogFilter : public QObject {
    Q_OBJECT

  private slots:
    // Qt Test calls this after each test function and after each data row. Remembered secrets
    // outlive a single test, so without it a token remembered by one test would be hidden by value
    // in the next, and a broken rule for names or headers could still pass.
    void cleanup() { LogFilter::forgetSecretsForTesting(); }

    // Each form a secret arrives in; `gone` must not survive, `kept` must.
    void hidesSecretsInEveryForm_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("gone");
        QTest::addColumn<QString>("kept");
        // Values must be streamed in the order the columns were added and with exactly the
        // column's type. The QString parameters convert the plain literals, which would otherwise
        // not match the columns.
        auto row = [](const char* name, const QString& text, const QString& gone,
                      const QString& kept) { QTest::newRow(name) << text << gone << kept; };
        // Keeping `&lang=en` shows that the mask ends at the ampersand and does not swallow the
        // rest of the query.
        row("query", "GET /api?token=" + kToken + "&lang=en", kToken, "&lang=en");
        row("JSON", R"({"token":")" + kToken + R"(","uid":7})", kToken, R"("uid":7)");
        // JSON carried as a string inside other JSON: each inner quote arrives with a backslash
        // before it, so the name and the value have to be recognised with `\"` around them as well
        // as with a bare quote.
        row("escaped JSON", "{\"data\":\"{\\\"pref_api_user_token\\\":\\\"" + kToken + "\\\"}\"}",
            kToken, "pref_api_user_token");
        row("header line", "Authorization: " + kToken, kToken, "Authorization:");
        row("bearer header", "authorization: Bearer " + kToken + " next", kToken, " next");
        // Here the name and the value are both quoted and parted by a comma, so a rule that looked
        // only for a colon or an equals sign would miss the value.
        row("Qt header pair", R"(("Authorization", ")" + kToken + R"("))", kToken, "Authorization");
        // With no header name in front, the scheme word is the only sign that a secret follows.
        row("bare bearer", "sent Bearer " + kToken, kToken, "sent Bearer");
        row("password JSON", R"({"email":"a@b.cc","password":")" + kPassword + R"("})", kPassword,
            "password");
        row("password with spaces", R"(new_password="correct horse battery")", "correct horse",
            "new_password");
        // The value is a bare number, so a rule that waits for an opening quote would let it
        // through.
        row("password number", R"({"pwd": 12345678})", "12345678", "pwd");
        row("password form", "email=x&password=" + kPassword + "&code=1", kPassword, "&code=1");
        row("e-mail", "signed in as " + kEmail + ".", kEmail, "signed in as");
        // The second address starts inside the run the first one ended in.
        row("joined e-mails", "x@y.zz-bob@example.com", "bob", "[e-mail]");
        // The at sign is percent-encoded, so the address has to be found as `%40` too, and the
        // mask must still end before `&x=1`.
        row("encoded e-mail", "email=alice%40example.com&x=1", "alice", "&x=1");
        // No name announces this value; it can only be known by its form, hexadecimal groups of 8,
        // 4, 4, 4 and 12 digits.
        row("core id", "user 3f1e2d4c-5b6a-4789-8abc-0123456789ab failed",
            "3f1e2d4c-5b6a-4789-8abc-0123456789ab", "failed");
        row("web token", "got eyJhbGciOiJIUzI1NiJ9.eyJzdWIiOiIxIn0.c2ln ok", "eyJzdWIiOiIxIn0",
            " ok");
        row("signing key", R"({"sign_key":"abcdefgh12345678"})", "abcdefgh12345678", "sign_key");
    }
    void hidesSecretsInEveryForm() {
        QFETCH(QString, text);
        QFETCH(QString, gone);
        QFETCH(QString, kept);
        const QString clean = LogFilter::clean(text);
        QVERIFY2(!clean.contains(gone), qPrintable(clean));
        QVERIFY2(clean.contains(kept), qPrintable(clean));
        // A second pass changes nothing: the log view filters what the ring already holds.
        QCOMPARE(LogFilter::clean(clean), clean);
    }

    void leavesOrdinaryDiagnosticsAlone_data() {
        QTest::addColumn<QString>("text");
        QTest::newRow("connection") << QStringLiteral("connection: Connect in 2 -> 1 attempt 3");
        QTest::newRow("proxy") << QStringLiteral("system proxy: GSettings, desktop GNOME");
        QTest::newRow("version") << QStringLiteral("v2ray@4.34 started, exit code 0");
        QTest::newRow("address") << QStringLiteral("starting core http://127.0.0.1:10809");
    }
    void leavesOrdinaryDiagnosticsAlone() {
        QFETCH(QString, text);
        QCOMPARE(LogFilter::clean(text), text);
    }

    // Whatever the form, a text naming a core's outbounds is the configuration and goes whole.
    void hidesACoreConfigurationWhole_data() {
        QTest::addColumn<QString>("text");
        QTest::newRow("JSON") << QStringLiteral(
            R"({"log":{},"outbounds":[{"protocol":"vmess","settings":{"vnext":[)"
            R"({"address":"203.0.113.9","port":443}]}}]})");
        // This text has `inbounds` but no `outbounds`, so either key has to be enough. It also
        // spans several lines, and the port stands on a different line from the key, so hiding
        // just the line with the key would fail.
        QTest::newRow("pretty, several lines")
            << QStringLiteral("config:\n{\n  \"inbounds\": [\n    {\"port\": 10809}\n  ]\n}");
        QTest::newRow("inside an answer") << QStringLiteral(
            "answer "
            "{\"result\":true,\"data\":\"{\\\"outbounds\\\":[{\\\"address\\\":\\\"203.0.113.9\\\"}]"
            "}\"}");
    }
    void hidesACoreConfigurationWhole() {
        QFETCH(QString, text);
        const QString clean = LogFilter::clean(text);
        // The first and third rows hold the address and the second holds the port. Both are looked
        // for in each row, which lets one check serve them all.
        QVERIFY2(!clean.contains(QLatin1String("203.0.113.9")) &&
                     !clean.contains(QLatin1String("10809")),
                 qPrintable(clean));
        QVERIFY(clean.contains(QLatin1String("core configuration")));
    }

    // A remembered value is hidden wherever it stands, even with no name before it.
    void hidesRememberedSecretsAnywhere() {
        LogFilter::rememberSecret(kToken);
        LogFilter::rememberSecret(QStringLiteral("short"));  // too short: would hide words
        // The second copy of the token is glued to an `x`, so the match must not depend on a word
        // boundary. The words `a short sentence` check that the five-letter value was not taken
        // up.
        const QString clean =
            LogFilter::clean("stray " + kToken + " in a short sentence, and x" + kToken);
        QVERIFY2(!clean.contains(kToken), qPrintable(clean));
        QVERIFY(clean.contains(QLatin1String("in a short sentence")));
    }

    // Access lines tell which hosts were visited. The rows cover accepted and rejected
    // connections, a prefix and fractional seconds before the address, and two message forms with
    // neither word; a timestamp alone, as in the core warning, must not count.
    void accessLinesAreTold_data() {
        QTest::addColumn<QString>("line");
        QTest::addColumn<bool>("access");
        QTest::newRow("access")
            << QStringLiteral(
                   "2026/12/15 10:00:00 127.0.0.1:39644 accepted tcp:example.com:443 [proxy]")
            << true;
        QTest::newRow("after a prefix")
            << QStringLiteral("core: 2026/12/15 10:00:00.5 127.0.0.1:1 rejected udp:8.8.8.8:53")
            << true;
        QTest::newRow("request")
            << QStringLiteral(
                   "[Info] proxy/http: request to Method [CONNECT] for URI [visited.example:443]")
            << true;
        QTest::newRow("dispatch")
            << QStringLiteral(
                   "[Info] app/dispatcher: taking detour [direct] for [tcp:visited.example:443]")
            << true;
        QTest::newRow("core warning")
            << QStringLiteral("2026/12/15 10:00:00 [Warning] core: started") << false;
        QTest::newRow("ours") << QStringLiteral("starting core /x/zrp run") << false;
    }
    void accessLinesAreTold() {
        QFETCH(QString, line);
        QFETCH(bool, access);
        QCOMPARE(LogFilter::isAccessLine(line), access);
    }

    // The ring keeps the newest lines only, each cut to its bound, and numbers them so a
    // reader can ask for what it has not seen.
    void ringKeepsTheNewestWithinItsBound() {
        LogRing ring(3);
        QSignalSpy appended(&ring, &LogRing::appended);
        for (int i = 1; i <= 5; ++i) ring.append(QStringLiteral("line %1").arg(i));
        QCOMPARE(appended.count(), 5);
        QCOMPARE(ring.size(), 3);
        QCOMPARE(ring.lines(), (QStringList{"line 3", "line 4", "line 5"}));
        QCOMPARE(ring.lines(4), QStringList{"line 5"});
        QCOMPARE(ring.lines(1), (QStringList{"line 3", "line 4", "line 5"}));
        QVERIFY(ring.lines(5).isEmpty());
        QCOMPARE(ring.text(), QStringLiteral("line 3\nline 4\nline 5\n"));

        ring.append(QString(LogRing::kMaxLineLength * 3, QLatin1Char('x')));
        QVERIFY(ring.lines(5).first().size() < LogRing::kMaxLineLength + 10);

        ring.clear();
        QCOMPARE(ring.size(), 0);
        QVERIFY(ring.lines().isEmpty());
        ring.append(QStringLiteral("after"));
        // Clearing drops the lines but not the count. The long line was number 6, so this one is 7
        // and a reader that remembers 6 still finds it; restarting at 1 would hide new lines from
        // such readers.
        QCOMPARE(ring.lines(6), QStringList{"after"});
    }

    // The debug log fills the ring whether or not it is shown, and both get the filtered
    // text: a token, an e-mail address and an access line written through VLOG never land.
    void debugLogFeedsTheRingFiltered_data() {
        QTest::addColumn<bool>("shown");
        QTest::newRow("stderr off (release)") << false;
        QTest::newRow("stderr on") << true;
    }
    void debugLogFeedsTheRingFiltered() {
        QFETCH(bool, shown);
        std::optional<LogCapture> capture;
        // The capture has to exist before the first VLOG. While it lives the debug category is
        // enabled, which the next check confirms, and it goes away with the end of the row.
        if (shown) capture.emplace();
        QCOMPARE(lcVantiro().isDebugEnabled(), shown);
        LogRing& ring = DebugLog::ring();
        // The ring is shared by the whole process and may already hold lines, so the test reads
        // only what was added after this number.
        const quint64 before = ring.lastNumber();
        // The token is joined to `token=` before streaming because QDebug puts a blank between
        // streamed items, which would part the name from its value.
        VLOG() << "sign-in for" << kEmail << "token=" + kToken << 42;
        VLOG() << "core:"
               << "2026/12/15 10:00:00 127.0.0.1:39644 accepted tcp:visited.example:443";
        VLOG() << "two\nlines";
        const QStringList lines = ring.lines(before);
        // One line from the first message, none from the access line, and two from the message
        // with a line break, which is split: 1 + 0 + 2 = 3.
        QCOMPARE(lines.size(), 3);
        QVERIFY(lines.at(0).endsWith(QLatin1String("sign-in for [e-mail] token=[hidden] 42")));
        QVERIFY(lines.at(1).endsWith(QLatin1String("two")));
        QVERIFY(lines.at(2).endsWith(QLatin1String("lines")));
        // Each line carries the time it was written.
        QVERIFY(QRegularExpression(QStringLiteral(R"(^\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{3} )"))
                    .match(lines.at(0))
                    .hasMatch());
        if (shown) {
            const QString err = capture->text();
            QVERIFY2(err.contains(QLatin1String("sign-in for [e-mail] token=[hidden] 42")),
                     qPrintable(err));
            QVERIFY(!err.contains(kToken) && !err.contains(kEmail));
            QVERIFY(!err.contains(QLatin1String("visited.example")));
        }
    }
};

// Runs the tests under a QCoreApplication, so no display is needed. The moc include after it is
// required because the Q_OBJECT class is defined in a .cpp file.
QTEST_GUILESS_MAIN(TestLogFilter)
#include "test_log_filter.moc"
