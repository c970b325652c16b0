// Choosing, resolving and loading the message locale.
#include <QSignalSpy>
#include <QtTest>

#include "l10n/app_localization_delegate.h"
#include "l10n/current_locale.h"
#include "l10n/s.h"

using namespace Qt::StringLiterals;

Q_DECLARE_METATYPE(LocaleId)

namespace {
LocaleId loc(const QString& language, const QString& country = QString()) {
    return {language, country};
}
}  // namespace

class TestLocaleLoading : public QObject {
    Q_OBJECT

  private slots:
    void init() {
        S::resetForTesting();
        AppLocalizationDelegate::resetForTesting();
    }

    void beforeAnyLoad() {
        QVERIFY(!S::loaded());
        QCOMPARE(S::currentLocaleName(), u"en_US"_s);
        QVERIFY(S::registeredTables().isEmpty());
        QCOMPARE(S().Sign_in(), u"Sign in"_s);
        QCOMPARE(S().E10002(), u"The password format is incorrect"_s);
        QVERIFY(!S::lookup(u"Sign_in"_s).has_value());
    }

    void canonicalName_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("canonical");
        QTest::newRow("language only") << u"en"_s << u"en"_s;
        QTest::newRow("four characters stay") << u"zh-t"_s << u"zh-t"_s;
        QTest::newRow("dash, lower-case country") << u"zh-tw"_s << u"zh_TW"_s;
        QTest::newRow("already canonical") << u"zh_TW"_s << u"zh_TW"_s;
        QTest::newRow("three-letter language") << u"yue-hk"_s << u"yue_HK"_s;
        QTest::newRow("script stays as written") << u"zh-hant"_s << u"zh_hant"_s;
        QTest::newRow("no separator") << u"abcdef"_s << u"abcdef"_s;
        QTest::newRow("separator too late") << u"abcd_ef"_s << u"abcd_ef"_s;
    }
    void canonicalName() {
        QFETCH(QString, name);
        QFETCH(QString, canonical);
        QCOMPARE(S::canonicalName(name), canonical);
    }

    void load_data() {
        QTest::addColumn<LocaleId>("locale");
        QTest::addColumn<QString>("current");
        QTest::addColumn<QStringList>("registered");
        QTest::addColumn<QString>("signIn");
        QTest::newRow("en") << loc(u"en"_s) << u"en"_s << QStringList{u"en"_s} << u"Sign in"_s;
        QTest::newRow("en_US by language part")
            << loc(u"en"_s, u"US"_s) << u"en_US"_s << QStringList{u"en"_s} << u"Sign in"_s;
        QTest::newRow("zh_CN") << loc(u"zh"_s, u"CN"_s) << u"zh_CN"_s << QStringList{u"zh_CN"_s}
                               << u"登录"_s;
        QTest::newRow("zh-tw canonicalised")
            << loc(u"zh-tw"_s) << u"zh_TW"_s << QStringList{u"zh_TW"_s} << u"登入"_s;
        QTest::newRow("ja_JP") << loc(u"ja"_s, u"JP"_s) << u"ja_JP"_s << QStringList{u"ja_JP"_s}
                               << u"ログイン"_s;
        QTest::newRow("ko_KR") << loc(u"ko"_s, u"KR"_s) << u"ko_KR"_s << QStringList{u"ko_KR"_s}
                               << u"로그인"_s;
        QTest::newRow("ja without country has no table")
            << loc(u"ja"_s) << u"ja"_s << QStringList{} << u"Sign in"_s;
        QTest::newRow("de") << loc(u"de"_s) << u"de"_s << QStringList{} << u"Sign in"_s;
        QTest::newRow("de_DE") << loc(u"de"_s, u"DE"_s) << u"de_DE"_s << QStringList{}
                               << u"Sign in"_s;
        QTest::newRow("zh_HK: no zh table")
            << loc(u"zh"_s, u"HK"_s) << u"zh_HK"_s << QStringList{} << u"Sign in"_s;
    }
    void load() {
        QFETCH(LocaleId, locale);
        QFETCH(QString, current);
        QFETCH(QStringList, registered);
        QFETCH(QString, signIn);
        S::load(locale);
        QVERIFY(S::loaded());
        QCOMPARE(S::currentLocaleName(), current);
        QCOMPARE(S::registeredTables(), registered);
        QCOMPARE(S::registrations(), int(registered.size()));
        QCOMPARE(S::current().Sign_in(), signIn);
        QCOMPARE(S().app_name(), u"Vantiro VPN"_s);
        // Without a table no computed key resolves; with one, an unknown key still falls back.
        QCOMPARE(messageFor(u"E10011"_s, u"E10011"_s) == u"E10011"_s, registered.isEmpty());
    }

    void tablesAreRegisteredOnceAndKept() {
        S::load(loc(u"zh"_s, u"CN"_s));
        S::load(loc(u"zh"_s, u"CN"_s));
        QCOMPARE(S::registeredTables(), QStringList{u"zh_CN"_s});
        QCOMPARE(S::registrations(), 1);

        S::load(loc(u"ja"_s, u"JP"_s));
        QCOMPARE(S().Renewal(), u"契約更新"_s);
        S::load(loc(u"zh"_s, u"CN"_s));
        QCOMPARE(S::registeredTables(), (QStringList{u"ja_JP"_s, u"zh_CN"_s}));
        QCOMPARE(S::registrations(), 2);
        QCOMPARE(S().Renewal(), u"续费"_s);

        // A locale without a table leaves the registered ones alone but stops using them.
        S::load(loc(u"de"_s));
        QCOMPARE(S::registeredTables(), (QStringList{u"ja_JP"_s, u"zh_CN"_s}));
        QCOMPARE(S().Renewal(), u"Renewal"_s);
    }

    void currentLocaleNotifiesOnEverySet() {
        CurrentLocale holder;
        QCOMPARE(holder.value(), loc(u"en"_s, u"US"_s));
        QSignalSpy spy(&holder, &CurrentLocale::changed);
        holder.setLocale(loc(u"zh"_s, u"TW"_s));
        holder.setLocale(loc(u"zh"_s, u"TW"_s));  // unchanged still notifies
        holder.setLocale(loc(u"ko"_s, u"KR"_s));
        QCOMPARE(spy.count(), 3);
        QCOMPARE(spy.at(0).at(0).value<LocaleId>(), loc(u"zh"_s, u"TW"_s));
        QCOMPARE(spy.at(2).at(0).value<LocaleId>(), loc(u"ko"_s, u"KR"_s));
        QCOMPARE(holder.value(), loc(u"ko"_s, u"KR"_s));
    }

    void languageIndexes() {
        const QList<LocaleId> expected = {loc(u"en"_s, u"US"_s), loc(u"zh"_s, u"CN"_s),
                                          loc(u"zh"_s, u"TW"_s), loc(u"ko"_s, u"KR"_s),
                                          loc(u"ja"_s, u"JP"_s)};
        for (int i = 0; i < expected.size(); ++i) {
            QCOMPARE(CurrentLocale::forLanguageIndex(i), std::optional(expected[i]));
        }
        QVERIFY(!CurrentLocale::forLanguageIndex(-1));
        QVERIFY(!CurrentLocale::forLanguageIndex(5));
    }

    void supportedLocales() {
        const QList<LocaleId> expected = {loc(u"en"_s), loc(u"ja"_s, u"JP"_s),
                                          loc(u"ko"_s, u"KR"_s), loc(u"zh"_s, u"CN"_s),
                                          loc(u"zh"_s, u"TW"_s)};
        QCOMPARE(AppLocalizationDelegate::supportedLocales(), expected);
        for (const LocaleId& l : expected) {
            QVERIFY2(S::tableNames().contains(l.name()), qPrintable(l.name()));
        }
    }

    void isSupported_data() {
        QTest::addColumn<LocaleId>("locale");
        QTest::addColumn<bool>("supported");
        QTest::newRow("zh_HK") << loc(u"zh"_s, u"HK"_s) << true;
        QTest::newRow("en_GB") << loc(u"en"_s, u"GB"_s) << true;
        QTest::newRow("ja") << loc(u"ja"_s) << true;
        QTest::newRow("ko_KR") << loc(u"ko"_s, u"KR"_s) << true;
        QTest::newRow("de_DE") << loc(u"de"_s, u"DE"_s) << false;
        QTest::newRow("fr") << loc(u"fr"_s) << false;
        QTest::newRow("country alone does not count") << loc(u"de"_s, u"CN"_s) << false;
    }
    void isSupported() {
        QFETCH(LocaleId, locale);
        QFETCH(bool, supported);
        QCOMPARE(AppLocalizationDelegate::isSupported(locale), supported);
    }

    void resolve_data() {
        QTest::addColumn<LocaleId>("requested");
        QTest::addColumn<LocaleId>("resolved");
        QTest::newRow("en_US") << loc(u"en"_s, u"US"_s) << loc(u"en"_s);
        QTest::newRow("zh_CN") << loc(u"zh"_s, u"CN"_s) << loc(u"zh"_s, u"CN"_s);
        QTest::newRow("zh_TW") << loc(u"zh"_s, u"TW"_s) << loc(u"zh"_s, u"TW"_s);
        QTest::newRow("ko_KR") << loc(u"ko"_s, u"KR"_s) << loc(u"ko"_s, u"KR"_s);
        QTest::newRow("ja_JP") << loc(u"ja"_s, u"JP"_s) << loc(u"ja"_s, u"JP"_s);
    }
    void resolve() {
        QFETCH(LocaleId, requested);
        QFETCH(LocaleId, resolved);
        QCOMPARE(AppLocalizationDelegate::resolve(requested), resolved);
    }

    void resolveAlwaysGivesASupportedLocale() {
        for (const LocaleId& l : {loc(u"zh"_s, u"HK"_s), loc(u"de"_s, u"DE"_s),
                                  loc(u"en"_s, u"GB"_s), loc(u"ja"_s), loc(QString())}) {
            QVERIFY2(AppLocalizationDelegate::supportedLocales().contains(
                         AppLocalizationDelegate::resolve(l)),
                     qPrintable(l.name()));
        }
    }

    void applyLoadsOnlyWhenTheResolvedLocaleChanges() {
        QVERIFY(AppLocalizationDelegate::apply(loc(u"en"_s, u"US"_s)));
        QCOMPARE(S::currentLocaleName(), u"en"_s);

        // Someone else loads behind the delegate's back; an unchanged resolution must not undo it.
        S::load(loc(u"ja"_s, u"JP"_s));
        QVERIFY(!AppLocalizationDelegate::apply(loc(u"en"_s, u"US"_s)));
        QVERIFY(!AppLocalizationDelegate::apply(loc(u"en"_s, u"GB"_s)));  // also resolves to en
        QCOMPARE(S::currentLocaleName(), u"ja_JP"_s);

        QVERIFY(AppLocalizationDelegate::apply(loc(u"zh"_s, u"TW"_s)));
        QCOMPARE(S::currentLocaleName(), u"zh_TW"_s);
        QCOMPARE(S().Setting(), u"設定"_s);
        QVERIFY(!AppLocalizationDelegate::apply(loc(u"zh"_s, u"TW"_s)));

        QVERIFY(AppLocalizationDelegate::apply(loc(u"en"_s, u"US"_s)));
        QCOMPARE(S::currentLocaleName(), u"en"_s);
        QCOMPARE(S().Setting(), u"Setting"_s);
        QCOMPARE(S::registrations(), 3);  // en, ja_JP, zh_TW: en was not read again
    }
};

QTEST_GUILESS_MAIN(TestLocaleLoading)
#include "test_locale_loading.moc"
