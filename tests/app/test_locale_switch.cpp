#include <QComboBox>
#include <QTest>
#include <QToolButton>

#include "app/my_app.h"
#include "l10n/app_localization_delegate.h"
#include "l10n/current_locale.h"
#include "l10n/s.h"
#include "pages/home/home.h"
#include "ui/navigator.h"
#include "ui/page.h"

namespace {

// Counts language changes that reach a widget.
class LanguageChangeCounter : public QObject {
  public:
    int count = 0;
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() == QEvent::LanguageChange) ++count;
        return false;
    }
};

const LocaleId kEnUs{"en", "US"};
const LocaleId kZhCn{"zh", "CN"};
const LocaleId kJaJp{"ja", "JP"};

}  // namespace

class TestLocaleSwitch : public QObject {
    Q_OBJECT

  private slots:
    void initTestCase() {
        S::resetForTesting();
        AppLocalizationDelegate::resetForTesting();
    }

    void switchRetitlesEveryPageAtOnce() {
        CurrentLocale locale;
        MyApp app(&locale);
        app.resize(1000, 760);
        app.show();
        // The root view performs the first load itself, for en_US resolved to en.
        QVERIFY(S::loaded());
        QCOMPARE(S::currentLocaleName(), QStringLiteral("en"));
        const QString englishSignIn = S().Sign_in();
        const QString englishAccount = S().Account();

        Page* account = MyApp::navigator()->push("/account");
        Page* signIn = MyApp::navigator()->push("/sign_in");
        QCOMPARE(signIn->titleText(), englishSignIn);
        QCOMPARE(signIn->backButton()->accessibleName(), QStringLiteral("Back"));
        LanguageChangeCounter seenByCovered, seenByTop;
        account->installEventFilter(&seenByCovered);
        signIn->installEventFilter(&seenByTop);

        // No event-loop turn in between: the switch is complete when setLocale returns.
        locale.setLocale(kZhCn);
        QCOMPARE(S::currentLocaleName(), QStringLiteral("zh_CN"));
        QCOMPARE(seenByTop.count, 1);
        QCOMPARE(seenByCovered.count, 1);
        QCOMPARE(signIn->titleText(), S().Sign_in());
        QCOMPARE(account->titleText(), S().Account());
        QCOMPARE(signIn->backButton()->accessibleName(), QStringLiteral("返回"));
        if (S::lookup(QStringLiteral("Sign_in")).value_or(englishSignIn) != englishSignIn) {
            QVERIFY(signIn->titleText() != englishSignIn);
        }
        QVERIFY(signIn->isVisible());  // the page that was shown stays shown

        // The same choice again changes nothing.
        locale.setLocale(kZhCn);
        QCOMPARE(seenByTop.count, 1);

        locale.setLocale(kEnUs);
        QCOMPARE(S::currentLocaleName(), QStringLiteral("en"));
        QCOMPARE(seenByTop.count, 2);
        QCOMPARE(signIn->titleText(), englishSignIn);
        QCOMPARE(account->titleText(), englishAccount);
        QCOMPARE(signIn->backButton()->accessibleName(), QStringLiteral("Back"));
        QCOMPARE(MyApp::navigator()->top(), signIn);
    }

    // The mode drop-down is as wide as its widest text in every language, not only the first:
    // what it adds around that text stays the same.
    void modeDropDownFollowsItsTexts() {
        CurrentLocale locale;
        MyApp app(&locale);
        ConnectionController controller;
        Home home(controller);
        home.resize(1000, 700);
        home.show();
        QVERIFY(QTest::qWaitForWindowExposed(&home));
        QComboBox* mode = home.modeSelector();
        const auto widest = [mode] {
            const QFontMetrics metrics(mode->font());
            int width = 0;
            for (int i = 0; i < mode->count(); ++i)
                width = qMax(width, metrics.boundingRect(mode->itemText(i)).width());
            return width;
        };
        const int around = mode->sizeHint().width() - widest();
        QVERIFY(around > 0);
        for (const LocaleId& id : {kJaJp, kEnUs, kZhCn}) {
            locale.setLocale(id);
            QCOMPARE(mode->sizeHint().width() - widest(), around);
            QCOMPARE(mode->width(), mode->sizeHint().width());
        }
    }
};

QTEST_MAIN(TestLocaleSwitch)
#include "test_locale_switch.moc"
