#include <QJsonDocument>
#include <QJsonObject>
#include <QtTest>

#include "platform/flat_json.h"

namespace {

QJsonObject toQt(const FlatJson::Object& o) {
    QJsonObject out;
    for (const auto& [name, value] : o) {
        out.insert(QString::fromStdString(name),
                   value ? QJsonValue(QString::fromStdString(*value)) : QJsonValue());
    }
    return out;
}

}  // namespace

Q_DECLARE_METATYPE(FlatJson::Object)

// The backup form without Qt must be the one Qt writes and reads on the other systems.
class TestFlatJson : public QObject {
    Q_OBJECT
  private slots:
    void writesWhatQtWritesAndReadsItBack_data() {
        QTest::addColumn<FlatJson::Object>("object");
        using O = FlatJson::Object;
        QTest::newRow("empty") << O{};
        QTest::newRow("a value and an unset one")
            << O{{"ProxyEnable", "1"}, {"ProxyServer", std::nullopt}, {"ProxyOverride", ""}};
        QTest::newRow("quotes, backslashes, slashes")
            << O{{"a\"b", "C:\\dir\\\"x\""}, {"Wi-Fi/Server", "h/p"}};
        QTest::newRow("every control character")
            << O{{"c", std::string("\x01\x02\b\t\n\x0b\f\r\x1f\x7f", 10)}};
        QTest::newRow("beyond ASCII") << O{{"server", "h\xc3\xa9te-\xe4\xbb\xa3\xe7\x90\x86:8080"},
                                           {"emoji", "\xf0\x9f\x98\x80"}};
    }
    void writesWhatQtWritesAndReadsItBack() {
        QFETCH(FlatJson::Object, object);
        const std::string text = FlatJson::write(object);
        QCOMPARE(QByteArray::fromStdString(text),
                 QJsonDocument(toQt(object)).toJson(QJsonDocument::Compact));
        QCOMPARE(FlatJson::read(text), std::optional(object));
        // Qt's indented form and its \u escapes read the same.
        const QByteArray indented = QJsonDocument(toQt(object)).toJson(QJsonDocument::Indented);
        QCOMPARE(FlatJson::read(indented.toStdString()), std::optional(object));
    }

    void readsEscapesQtAccepts() {
        const auto o = FlatJson::read(R"({"k":"\u00e9\u4EE3\ud83d\ude00\/\b"})");
        QVERIFY(o);
        QCOMPARE(o->at("k"), std::optional<std::string>("\xc3\xa9\xe4\xbb\xa3\xf0\x9f\x98\x80/\b"));
    }

    void refusesAnythingElse_data() {
        QTest::addColumn<QByteArray>("text");
        for (const char* bad : {"",
                                "null",
                                "[]",
                                "\"text\"",
                                "{",
                                "{\"a\":\"b\"",
                                "{\"a\"}",
                                "{\"a\":1}",
                                "{\"a\":true}",
                                "{\"a\":{}}",
                                "{\"a\":[\"b\"]}",
                                "{\"a\":\"b\",}",
                                "{,}",
                                "{\"a\":\"b\"} x",
                                "{\"a\":\"b\"}{}",
                                "{a:\"b\"}",
                                "{'a':'b'}",
                                "{\"a\":\"b\",\"a\":\"c\"}",
                                "{\"a\":\"\\x\"}",
                                "{\"a\":\"\\u12\"}",
                                "{\"a\":\"\\ud83d\"}",
                                "{\"a\":\"\\ude00\"}",
                                "{\"a\":\"\\ud83d\\u0041\"}",
                                "{\"a\":\"line\nbreak\"}",
                                "{\"a\":nul}",
                                "{\"a\":\"\\\"}"}) {
            QTest::newRow(bad) << QByteArray(bad);
        }
    }
    void refusesAnythingElse() {
        QFETCH(QByteArray, text);
        QCOMPARE(FlatJson::read(text.toStdString()), std::nullopt);
    }
};

QTEST_GUILESS_MAIN(TestFlatJson)
#include "test_flat_json.moc"
