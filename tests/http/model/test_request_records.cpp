/*
 * Checks the JSON text of the request body records. Each table row writes its record while the
 * table is being filled, so the test function itself only compares two byte arrays. The password
 * test takes the other way round and lets Qt parse the body, because there the value matters and
 * not its spelling.
 */
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

#include "http/model/request_records.h"

using namespace Qt::StringLiterals;

// Request bodies are compared byte for byte: the service sees keys in this order, every key
// present, and empty strings (not null) for what a form left alone.
class TestRequestRecords : public QObject {
    Q_OBJECT
  private slots:
    void exactText_data() {
        QTest::addColumn<QByteArray>("written");
        QTest::addColumn<QByteArray>("expected");
        QTest::newRow("Login fresh")
            << Login{}.toJsonText() << QByteArray(R"({"email":"","password":""})");
        QTest::newRow("Login filled") << Login{.email = u"a"_s, .password = u"b"_s}.toJsonText()
                                      << QByteArray(R"({"email":"a","password":"b"})");
        // A fresh record has no unset state for these fields: each starts as an empty string and
        // is written as one.
        QTest::newRow("Register fresh")
            << Register{}.toJsonText()
            << QByteArray(R"({"email":"","password":"","password2":"","email_code":"",)"
                          R"("invite_code":""})");
        QTest::newRow("Register send-verify form")
            << Register{.email = u"u@x.io"_s}.toJsonText()
            << QByteArray(R"({"email":"u@x.io","password":"","password2":"","email_code":"",)"
                          R"("invite_code":""})");
        // Values are given by position, so this row also depends on the order in which the fields
        // are declared. All five differ, so two swapped fields would show in the text.
        QTest::newRow("Register full")
            << Register{u"u@x.io"_s, u"p1"_s, u"p2"_s, u"123456"_s, u"INV"_s}.toJsonText()
            << QByteArray(R"({"email":"u@x.io","password":"p1","password2":"p2",)"
                          R"("email_code":"123456","invite_code":"INV"})");
        QTest::newRow("LineConnect")
            << LineConnect{u"L1"_s, u"global"_s, 1, u"tun"_s}.toJsonText()
            << QByteArray(R"({"lid":"L1","mode":"global","ads":1,"interfaces":"tun"})");
        // The number field starts at 0, not null, when nothing sets it.
        QTest::newRow("LineConnect defaults")
            << LineConnect{}.toJsonText()
            << QByteArray(R"({"lid":"","mode":"","ads":0,"interfaces":""})");
        QTest::newRow("DelDevice")
            << DelDevice{u"d-1"_s}.toJsonText() << QByteArray(R"({"did":"d-1"})");
        // trade_no is the exception among these fields: left unset it is written as null, and its
        // key still appears.
        QTest::newRow("RequestOrderBean") << RequestOrderBean{.pid = 3, .pm = u"x"_s}.toJsonText()
                                          << QByteArray(R"({"pid":3,"trade_no":null,"pm":"x"})");
        QTest::newRow("RequestOrderBean with trade_no")
            << RequestOrderBean{7, u"T9"_s, u"ali"_s}.toJsonText()
            << QByteArray(R"({"pid":7,"trade_no":"T9","pm":"ali"})");
    }
    void exactText() {
        QFETCH(QByteArray, written);
        QFETCH(QByteArray, expected);
        QCOMPARE(written, expected);
    }

    // A password may hold anything; the body must stay valid JSON carrying it exactly.
    void passwordSurvives() {
        // Mixes characters that need an escape (quote, backslash, newline, tab, U+0001) with an
        // emoji and Chinese text outside ASCII.
        const QString pw = u"p\"w\\d\n\t😀密码"_s + QChar(1);
        const QByteArray body = Login{.email = u"a@b"_s, .password = pw}.toJsonText();
        QJsonParseError pe;
        const QJsonObject o = QJsonDocument::fromJson(body, &pe).object();
        QCOMPARE(pe.error, QJsonParseError::NoError);
        QCOMPARE(o.value(u"password"_s).toString(), pw);
        // Exactly two keys shows that the quote in the password did not end the string early and
        // let the rest be read as further members.
        QCOMPARE(o.size(), 2);
    }
};

QTEST_GUILESS_MAIN(TestRequestRecords)
#include "test_request_records.moc"
