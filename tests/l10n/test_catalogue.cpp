// The five locale tables as shipped in the resources, and the texts S and messageFor give.
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QXmlStreamReader>
#include <QtTest>

#include "config/deployment.h"
#include "l10n/s.h"

using namespace Qt::StringLiterals;

namespace {

const QStringList kLocales = {u"en"_s, u"zh_CN"_s, u"zh_TW"_s, u"ja_JP"_s, u"ko_KR"_s};

const QStringList kPropertyKeys = {
#define KEY_NAME(key) QStringLiteral(#key),
    VANTIRO_S_KEYS(KEY_NAME)
#undef KEY_NAME
};

// Looked up under computed names only: API errors, payment methods and plan time units.
const QStringList kComputedKeys = {
    u"E10000"_s,    u"E10001"_s, u"E10004"_s,   u"E10005"_s,     u"E10006"_s,    u"E10007"_s,
    u"E10009"_s,    u"E10010"_s, u"E10011"_s,   u"E10012"_s,     u"E10013"_s,    u"E10014"_s,
    u"E10015"_s,    u"E10016"_s, u"E10017"_s,   u"E10018"_s,     u"E10019"_s,    u"E10020"_s,
    u"E10021"_s,    u"E10022"_s, u"E20020"_s,   u"E20021"_s,     u"E20022"_s,    u"E20023"_s,
    u"E20024"_s,    u"E20025"_s, u"E20026"_s,   u"E20027"_s,     u"E20028"_s,    u"E20029"_s,
    u"E20030"_s,    u"E20031"_s, u"E20032"_s,   u"E20033"_s,     u"E20034"_s,    u"E20035"_s,
    u"E20036"_s,    u"Alipay"_s, u"ApplePay"_s, u"CreditCard"_s, u"GooglePay"_s, u"UnionPay"_s,
    u"WechatPay"_s, u"month"_s,  u"months"_s,   u"quarter"_s,    u"year"_s};

const QString kWebsite = u"http://127.0.0.1:5087"_s;

QJsonObject rawTable(const QString& name) {
    QFile f(u":/l10n/%1.json"_s.arg(name));
    if (!f.open(QIODevice::ReadOnly)) return {};
    QJsonParseError err;
    const QJsonDocument doc = QJsonDocument::fromJson(f.readAll(), &err);
    return err.error == QJsonParseError::NoError ? doc.object() : QJsonObject();
}

// The local deployment beside the test executables, for everything but the website.
QJsonObject rawDeploymentFile() {
    QFile f(QCoreApplication::applicationDirPath() + u"/deployment.json"_s);
    if (!f.open(QIODevice::ReadOnly)) qFatal("deployment.json missing beside the tests");
    return QJsonDocument::fromJson(f.readAll()).object();
}

Deployment deploymentWithWebsite(const QString& website) {
    QJsonObject o = rawDeploymentFile();
    o.insert(u"website"_s, website);
    const QByteArray json = QJsonDocument(o).toJson();
    QString why;
    auto d = Deployment::fromJson(json, &why);
    if (!d) qFatal("test deployment rejected: %s", qPrintable(why));
    return *d;
}

LocaleId localeOf(const QString& name) {
    const auto parts = name.split(u'_');
    return {parts.value(0), parts.value(1)};
}

// Every S property by its key, read through the generated accessor.
QHash<QString, QString> propertyTexts() {
    const S s;
    QHash<QString, QString> texts;
#define READ_KEY(key) texts.insert(QStringLiteral(#key), s.key());
    VANTIRO_S_KEYS(READ_KEY)
#undef READ_KEY
    return texts;
}

struct StatementPiece {
    QString text;
    QString href;  // empty for plain text
};

// The statement must be exactly one div holding text and links and nothing else.
QList<StatementPiece> parseStatement(const QString& html, QString* error) {
    QList<StatementPiece> pieces;
    QXmlStreamReader xml(html);
    int depth = 0;
    while (!xml.atEnd()) {
        switch (xml.readNext()) {
            case QXmlStreamReader::StartElement:
                ++depth;
                if (depth == 1 && xml.name() != u"div") *error = u"root is not a div"_s;
                if (depth == 2) {
                    if (xml.name() != u"a")
                        *error = u"child other than a: "_s + xml.name().toString();
                    pieces.append(StatementPiece{
                        QString(), xml.attributes().value(QStringLiteral("href")).toString()});
                    if (pieces.last().href.isEmpty()) *error = u"link without href"_s;
                }
                if (depth > 2) *error = u"nested markup"_s;
                break;
            case QXmlStreamReader::EndElement:
                --depth;
                if (depth == 1) pieces.append(StatementPiece{});
                break;
            case QXmlStreamReader::Characters:
                if (depth == 1 && pieces.isEmpty()) pieces.append(StatementPiece{});
                if (!pieces.isEmpty()) pieces.last().text += xml.text();
                break;
            default:
                break;
        }
    }
    if (xml.hasError()) *error = xml.errorString();
    return pieces;
}

}  // namespace

class TestCatalogue : public QObject {
    Q_OBJECT

  private slots:
    void init() {
        S::resetForTesting();
        Deployment::setCurrent(deploymentWithWebsite(kWebsite));
    }

    void everyTableHoldsEveryKey() {
        const QJsonObject en = rawTable(u"en"_s);
        QVERIFY2(!en.isEmpty(), "en table missing from the resources or not a JSON object");
        QStringList required = kPropertyKeys + kComputedKeys;
        for (const QString& key : en.keys()) {
            if (!required.contains(key)) required << key;
        }
        const QStringList enKeys = en.keys();
        for (const QString& locale : kLocales) {
            const QJsonObject table = rawTable(locale);
            QVERIFY2(!table.isEmpty(), qPrintable(locale));
            for (const QString& key : required) {
                const QJsonValue v = table.value(key);
                QVERIFY2(v.isString() && !v.toString().trimmed().isEmpty(),
                         qPrintable(locale + u": no text for "_s + key));
            }
            QCOMPARE(table.keys(), enKeys);
        }
    }

    void textsOfTheCurrentTable_data() {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("text");
        auto row = [](const QString& locale, const QString& key, const QString& text) {
            QTest::addRow("%s %s", qPrintable(locale), qPrintable(key)) << locale << key << text;
        };
        for (const QString& locale : kLocales) row(locale, u"app_name"_s, u"Vantiro VPN"_s);
        const QStringList e = {u"E"_s, u"企"_s, u"企"_s, u"企"_s, u"기업"_s};
        const QStringList d = {u"D"_s, u"专"_s, u"專"_s, u"専"_s, u"개인"_s};
        for (int i = 0; i < kLocales.size(); ++i) {
            row(kLocales[i], u"e"_s, e[i]);
            row(kLocales[i], u"d"_s, d[i]);
        }
        row(u"en"_s, u"Contact_Customer_Service"_s, u"Support"_s);
        row(u"en"_s, u"E10011"_s, u"The account has expired"_s);
        row(u"en"_s, u"WechatPay"_s, u"Wechat Pay"_s);
        row(u"zh_CN"_s, u"Account_has_expired"_s, u"账号已经过期,请续费后使用！"_s);
        row(u"zh_CN"_s, u"new_version_found"_s, u"发现的了新版本"_s);
        row(u"zh_CN"_s, u"Invite_code_optional"_s, u"邀请码 (可选)"_s);
        row(u"zh_CN"_s, u"Update"_s, u"更新"_s);
        row(u"zh_CN"_s, u"update"_s, u"更新"_s);
        row(u"zh_CN"_s, u"E10011"_s, u"该账户已经过期"_s);
        row(u"zh_CN"_s, u"E10017"_s, u"请求支付失败，try again"_s);
        row(u"zh_CN"_s, u"E1001"_s, u"签名错误，请矫正设备时间"_s);
        row(u"zh_CN"_s, u"E1004"_s, u"签名错误，请矫正设备时间"_s);
        row(u"zh_CN"_s, u"Alipay"_s, u"支付宝"_s);
        row(u"zh_CN"_s, u"months"_s, u"个月"_s);
        row(u"zh_TW"_s, u"E1002"_s, u"驗證信息錯誤，請重新登錄"_s);
        row(u"zh_TW"_s, u"E20029"_s, u"額度已經完，請擴容!"_s);
        row(u"ja_JP"_s, u"network_error_check_network"_s,
            u"ネットワークエラーが発生しました。再試行するか、デバイスのネットワークを確認してください"_s);
        row(u"ja_JP"_s, u"E10008"_s, u"確認コードが正しくありません。"_s);
        row(u"ko_KR"_s, u"E1003"_s, u"인증 정보가 만료되었습니다. 다시 로그인해주세요."_s);
        row(u"ko_KR"_s, u"E20036"_s,
            u"라인이 사용 불가능하거나 존재하지 않습니다. 다른 라인으로 변경해주세요."_s);
    }
    void textsOfTheCurrentTable() {
        QFETCH(QString, locale);
        QFETCH(QString, key);
        QFETCH(QString, text);
        S::load(localeOf(locale));
        QCOMPARE(messageFor(key, u"<fallback>"_s), text);
        if (kPropertyKeys.contains(key)) QCOMPARE(propertyTexts().value(key), text);
    }

    // Each property must read its own key from whichever table is current.
    void propertiesReadTheirOwnKey() {
        for (const QString& locale : kLocales) {
            S::load(localeOf(locale));
            const QJsonObject table = rawTable(locale);
            const auto texts = propertyTexts();
            for (const QString& key : kPropertyKeys) {
                const QString expected =
                    table.value(key).toString().replace(u"{website}"_s, kWebsite);
                QVERIFY2(texts.value(key) == expected, qPrintable(locale + u" "_s + key));
            }
        }
    }

    void unknownTableFallsBackToEnglish() {
        S::load({u"de"_s, QString()});
        QCOMPARE(S::currentLocaleName(), u"de"_s);
        const QJsonObject en = rawTable(u"en"_s);
        const auto texts = propertyTexts();
        for (const QString& key : kPropertyKeys) {
            const QString english = en.value(key).toString().replace(u"{website}"_s, kWebsite);
            QVERIFY2(!english.isEmpty() && texts.value(key) == english, qPrintable(key));
        }
        QCOMPARE(messageFor(u"E10011"_s, u"E10011"_s), u"E10011"_s);
        QCOMPARE(messageFor(u"Alipay"_s, u"Alipay"_s), u"Alipay"_s);
    }

    void messageForFallsBackForUnknownKeys() {
        QCOMPARE(messageFor(u"E10011"_s, u"E10011"_s), u"E10011"_s);  // nothing loaded yet
        for (const QString& locale : kLocales) {
            S::load(localeOf(locale));
            QCOMPARE(messageFor(u"E99999"_s, u"E99999"_s), u"E99999"_s);
            QCOMPARE(messageFor(u"BitcoinPay"_s, u"BitcoinPay"_s), u"BitcoinPay"_s);
            QCOMPARE(messageFor(u"e10011"_s, u"fallback"_s),
                     u"fallback"_s);  // keys are case-sensitive
        }
    }

    void statements_data() {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QStringList>(
            "pieces");  // lead, terms link, joining, privacy link, closing
        auto addRow = [](const char* locale, const char* key, const QStringList& pieces) {
            QTest::addRow("%s %s", locale, key)
                << QString::fromLatin1(locale) << QString::fromLatin1(key) << pieces;
        };
        // clang-format off
        addRow("en", "sign_in_Statement", {u"Sign in means consent the "_s, u"Service Agreement"_s, u", "_s, u"Privacy Policy"_s, u" Accept the terms in bold, such as exemption or limitation of liability, and litigation jusrisdiction agreement."_s});
        addRow("zh_CN", "sign_in_Statement", {u"登录即代表同意"_s, u"《用户服务条款》"_s, u"、"_s, u"《隐私协议》"_s, u"等，接受免除或者限制责任、诉讼管辖约定等条款"_s});
        addRow("zh_TW", "sign_in_Statement", {u"登錄即代表同意"_s, u"《用戶服務條款》"_s, u" 、 "_s, u"《隱私協議》"_s, u"等，接受免除或者限制責任、訴訟管轄約定等條款"_s});
        addRow("ja_JP", "sign_in_Statement", {u"ログインすると、"_s, u"利用規約"_s, u"、"_s, u"プライバシーポリシー"_s, u"などに同意し、免責事項や訴訟管轄などの規定を受け入れたことになります"_s});
        addRow("ko_KR", "sign_in_Statement", {u"로그인은 "_s, u"《사용자 서비스 약관》"_s, u" 및 "_s, u"《개인정보 보호 정책》"_s, u" 등에 동의하며, 책임 면제 또는 제한, 소송 관할 조항 등을 수락하는 것입니다."_s});
        addRow("en", "Subscription_Statement", {u"Finish the purchase will be consider to agree with the "_s, u"Service Agreement"_s, u" and "_s, u"Privacy Policy"_s, u" ."_s});
        addRow("zh_CN", "Subscription_Statement", {u"购买即同意"_s, u"《用户服务条款》"_s, u" 以及 "_s, u"《隐私协议》"_s, u"。"_s});
        addRow("zh_TW", "Subscription_Statement", {u"購買即同意"_s, u"《用戶服務條款》"_s, u" 以及 "_s, u"《隱私協議》"_s, u"。"_s});
        addRow("ja_JP", "Subscription_Statement", {u"購入すると、"_s, u"利用規約"_s, u"および"_s, u"プライバシーポリシー"_s, u"に同意したことになります。"_s});
        addRow("ko_KR", "Subscription_Statement", {u"구매는 "_s, u"《사용자 서비스 약관》"_s, u" 및 "_s, u"《개인정보 보호 정책》"_s, u"에 동의하는 것입니다."_s});
        // clang-format on
    }
    void statements() {
        QFETCH(QString, locale);
        QFETCH(QString, key);
        QFETCH(QStringList, pieces);
        S::load(localeOf(locale));
        const QString ios = messageFor(key + u"_ios"_s, QString());
        QCOMPARE(messageFor(key + u"_android"_s, QString()), ios);

        QString error;
        const auto parsed = parseStatement(ios, &error);
        QVERIFY2(error.isEmpty(), qPrintable(error + u": "_s + ios));
        QCOMPARE(parsed.size(), 5);
        const QStringList hrefs = {QString(), kWebsite + u"/terms.html"_s, QString(),
                                   kWebsite + u"/privacy.html"_s, QString()};
        for (int i = 0; i < 5; ++i) {
            QCOMPARE(parsed[i].text, pieces[i]);
            QCOMPARE(parsed[i].href, hrefs[i]);
        }
    }

    // The links follow the deployment in force when the text is read, not when it was loaded.
    void statementLinksFollowTheWebsiteSetting() {
        S::load({u"zh"_s, u"CN"_s});
        Deployment::setCurrent(deploymentWithWebsite(u"www.example.com"_s));
        QString error;
        auto parsed = parseStatement(S().Subscription_Statement_ios(), &error);
        QVERIFY2(error.isEmpty(), qPrintable(error));
        QCOMPARE(parsed.value(1).href, u"https://www.example.com/terms.html"_s);
        QCOMPARE(parsed.value(3).href, u"https://www.example.com/privacy.html"_s);

        Deployment::setCurrent(deploymentWithWebsite(u"https://vantiro.example/"_s));
        parsed = parseStatement(S::current().sign_in_Statement_ios(), &error);
        QVERIFY2(error.isEmpty(), qPrintable(error));
        QCOMPARE(parsed.value(1).href, u"https://vantiro.example/terms.html"_s);
        QCOMPARE(parsed.value(3).href, u"https://vantiro.example/privacy.html"_s);
    }
};

QTEST_GUILESS_MAIN(TestCatalogue)
#include "test_catalogue.moc"
