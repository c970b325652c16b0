#include <QtTest>

#include "base/email_syntax.h"

namespace {

QString times(QChar c, int n) {
    return QString(n, c);
}

// "a...a@" + labels of 63 characters joined by dots + a tail, to reach an exact total length.
QString ofLength(int total) {
    QString address = QStringLiteral("a@");
    const QString label = times(u'b', 63);
    while (address.size() + 64 + 4 <= total) address += label + QLatin1Char('.');
    const int rest = total - int(address.size()) - 4;  // ".com"
    address += times(u'c', rest) + QStringLiteral(".com");
    return address;
}

}  // namespace

class TestEmailSyntax : public QObject {
    Q_OBJECT
  private slots:
    void table_data() {
        QTest::addColumn<QString>("address");
        QTest::addColumn<bool>("valid");
        const QString high = QString::fromUtf16(u"\u00fc");       // ü: below U+0100
        const QString cjk = QString::fromUtf16(u"\u7528\u6237");  // 用户
        const QString emoji = QString::fromUtf16(u"\U0001F600");

        QTest::newRow("plain") << "user@example.com" << true;
        QTest::newRow("surrounding spaces are the caller's to strip")
            << " user@example.com " << false;
        QTest::newRow("empty") << "" << false;
        QTest::newRow("no at") << "user.example.com" << false;
        QTest::newRow("two ats") << "a@b@example.com" << false;
        QTest::newRow("single-label domain") << "user@localhost" << false;
        QTest::newRow("last label ends in a digit") << "user@example.c0m1" << false;
        QTest::newRow("digit inside the last label") << "user@example.c0m" << true;
        QTest::newRow("all-digit labels but the last") << "user@123.456.com" << true;
        QTest::newRow("atom specials") << "!#$%&'*+-/=?^_`{|}~@example.com" << true;
        QTest::newRow("dotted atoms") << "first.middle.last@example.com" << true;
        QTest::newRow("leading dot") << ".user@example.com" << false;
        QTest::newRow("trailing dot") << "user.@example.com" << false;
        QTest::newRow("double dot") << "us..er@example.com" << false;
        QTest::newRow("space in atom") << "us er@example.com" << false;
        QTest::newRow("quoted with space and at") << "\"us er@home\"@example.com" << true;
        QTest::newRow("quoted with escaped quote") << "\"a\\\"b\"@example.com" << true;
        QTest::newRow("quoted with escaped backslash") << "\"a\\\\\"@example.com" << true;
        QTest::newRow("quoted, closing quote escaped") << "\"ab\\\"@example.com" << false;
        QTest::newRow("quoted, text after the quote") << "\"ab\"c@example.com" << false;
        QTest::newRow("quoted, empty") << "\"\"@example.com" << true;
        QTest::newRow("local part of 64") << times(u'a', 64) + "@example.com" << true;
        QTest::newRow("local part of 65") << times(u'a', 65) + "@example.com" << false;
        QTest::newRow("quoted local part of 64, quotes counted")
            << "\"" + times(u'a', 62) + "\"@example.com" << true;
        QTest::newRow("quoted local part of 65")
            << "\"" + times(u'a', 63) + "\"@example.com" << false;
        QTest::newRow("total 254") << ofLength(254) << true;
        QTest::newRow("total 255") << ofLength(255) << false;
        QTest::newRow("label of 63") << "u@" + times(u'd', 63) + ".com" << true;
        QTest::newRow("label of 64") << "u@" + times(u'd', 64) + ".com" << false;
        QTest::newRow("hyphen inside a label") << "u@my-host.example.com" << true;
        QTest::newRow("label ends with a hyphen") << "u@host-.example.com" << false;
        QTest::newRow("label starts with a hyphen") << "u@-host.example.com" << false;
        QTest::newRow("empty label") << "u@host..com" << false;
        QTest::newRow("trailing dot in domain") << "u@example.com." << false;
        QTest::newRow("underscore in domain") << "u@my_host.com" << false;
        QTest::newRow("above U+00FF in local part and domain")
            << cjk + "@" + cjk + "." + cjk << true;
        QTest::newRow("astral character counts as one") << emoji + "@example.com" << true;
        QTest::newRow("U+00FC in local part") << high + "@example.com" << false;
        QTest::newRow("U+00FC in domain") << "u@" + high + "x.com" << false;
        QTest::newRow("lone high surrogate") << QString(QChar(0xD83D)) + "@example.com" << false;
        QTest::newRow("lone low surrogate")
            << "u@ex" + QString(QChar(0xDE00)) + "ample.com" << false;
        QTest::newRow("ipv4 literal") << "u@[192.168.0.1]" << true;
        QTest::newRow("ipv4 literal 255 and leading zeros") << "u@[255.001.0.00]" << true;
        QTest::newRow("ipv4 literal 256") << "u@[1.2.3.256]" << false;
        QTest::newRow("ipv4 literal four digits") << "u@[1.2.3.0255]" << false;
        QTest::newRow("ipv4 literal three numbers") << "u@[1.2.3]" << false;
        QTest::newRow("ipv4 literal five numbers") << "u@[1.2.3.4.5]" << false;
        QTest::newRow("ipv4 literal empty number") << "u@[1..3.4]" << false;
        QTest::newRow("literal not closed") << "u@[1.2.3.4" << false;
        QTest::newRow("literal with text after") << "u@[1.2.3.4]x" << false;
        QTest::newRow("empty literal") << "u@[]" << false;
        QTest::newRow("ipv6 full") << "u@[IPv6:2001:db8:0:0:0:0:2:1]" << true;
        QTest::newRow("ipv6 compressed, lower-case tag") << "u@[ipv6:2001:db8::1]" << true;
        QTest::newRow("ipv6 upper-case tag") << "u@[IPV6:::1]" << true;
        QTest::newRow("ipv6 only the gap") << "u@[ipv6:::]" << true;
        QTest::newRow("ipv6 with ipv4 tail") << "u@[IPv6:::ffff:192.0.2.128]" << true;
        QTest::newRow("ipv6 full with ipv4 tail") << "u@[IPv6:1:2:3:4:5:6:1.2.3.4]" << true;
        QTest::newRow("ipv6 seven groups") << "u@[IPv6:1:2:3:4:5:6:7]" << false;
        QTest::newRow("ipv6 nine groups") << "u@[IPv6:1:2:3:4:5:6:7:8:9]" << false;
        QTest::newRow("ipv6 gap with eight groups") << "u@[IPv6:1:2:3:4::5:6:7:8]" << false;
        QTest::newRow("ipv6 two gaps") << "u@[IPv6:1::2::3]" << false;
        QTest::newRow("ipv6 triple colon") << "u@[IPv6:1:::2]" << false;
        QTest::newRow("ipv6 five hex digits") << "u@[IPv6:12345::1]" << false;
        QTest::newRow("ipv6 not hex") << "u@[IPv6:2001:db8::g]" << false;
        QTest::newRow("ipv6 leading single colon") << "u@[IPv6::1:2:3:4:5:6:7]" << false;
        QTest::newRow("ipv6 ipv4 not last") << "u@[IPv6:1.2.3.4::1]" << false;
        QTest::newRow("ipv6 bad ipv4 tail") << "u@[IPv6:::ffff:1.2.3.999]" << false;
        QTest::newRow("ipv6 without tag") << "u@[2001:db8::1]" << false;
        QTest::newRow("ipv6 tag only") << "u@[IPv6:]" << false;
        QTest::newRow("ipv6 zone id") << "u@[IPv6:fe80::1%eth0]" << false;
    }
    void table() {
        QFETCH(QString, address);
        QFETCH(bool, valid);
        QCOMPARE(EmailSyntax::isValid(address), valid);
    }

    // Long and deeply repetitive inputs, within and far beyond the length limit, are answered
    // at once (a hang fails by the test's time-out).
    void hostileInputsFinish() {
        const QStringList inputs{
            times(u'a', 1 << 20) + QStringLiteral("@example.com"),
            QStringLiteral("a.").repeated(120) + QStringLiteral("@"),
            QStringLiteral("\"") + QStringLiteral("\\").repeated(200),
            QStringLiteral("u@") + QStringLiteral("a-").repeated(120),
            QStringLiteral("u@[IPv6:") + QStringLiteral("1:").repeated(120) + "]",
            QStringLiteral("u@[") + QStringLiteral("1.").repeated(120) + "]",
            QString(100000, QChar(0xD800)),
        };
        for (const QString& input : inputs) QVERIFY(!EmailSyntax::isValid(input));
    }
};

QTEST_APPLESS_MAIN(TestEmailSyntax)
#include "test_email_syntax.moc"
