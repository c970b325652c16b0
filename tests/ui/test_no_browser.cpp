/*
 * Drives each place that opens a web link while the fake URL opener reports failure, and checks
 * that a dialog with the copyable address appears instead. One TestWorld lives for the whole run
 * and holds the fakes for the opener, clipboard and preferences. init() clears what they recorded
 * and builds a fresh MyApp before each data row, and cleanup() tears it down. The table supplies a
 * function that triggers the link plus the address expected, and callers() follows that address
 * through the opener, the dialog and the clipboard.
 */
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <functional>

#include "app/my_app.h"
#include "event/feedback.h"
#include "l10n/app_localization_delegate.h"
#include "l10n/current_locale.h"
#include "l10n/s.h"
#include "pages/about/about.h"
#include "pages/about/about_state.h"
#include "pages/about/update_dialog.h"
#include "pages/account/account_state.h"
#include "pages/setting/setting_state.h"
#include "support/fakes.h"
#include "ui/html_fragment_view.h"
#include "ui/navigator.h"
#include "ui/no_browser_dialog.h"

using Caller = std::function<void(MyApp* app)>;
// QTest keeps table cells as QVariant values, so a std::function can be a column only once it is a
// declared metatype.
Q_DECLARE_METATYPE(Caller)

// Every link of the program, on a system where no browser can be opened.
class TestNoBrowser : public QObject {
    Q_OBJECT

    TestWorld* m_world = nullptr;
    CurrentLocale* m_locale = nullptr;
    MyApp* m_app = nullptr;

    // Searches the live object tree on each call, so a dialog that has been deleted drops out by
    // itself.
    QList<NoBrowserDialog*> dialogs() const { return m_app->findChildren<NoBrowserDialog*>(); }

  private slots:
    void initTestCase() {
        m_world = new TestWorld(77);
        S::resetForTesting();
        AppLocalizationDelegate::resetForTesting();
    }
    void init() {
        m_world->resetPreferences();
        // The world outlives each test. Without clearing, an address opened by one row would still
        // be listed in the next, and the exact list comparisons would fail.
        m_world->urlOpener.opened.clear();
        m_world->urlOpener.works = false;
        m_world->clipboard.texts.clear();
        m_locale = new CurrentLocale;
        m_app = new MyApp(m_locale);
        m_app->resize(1000, 760);
        m_app->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_app));
    }
    void cleanup() {
        // The app goes first because it was built on the locale's pointer.
        delete m_app;
        delete m_locale;
        m_world->urlOpener.works = true;
    }
    void cleanupTestCase() { delete m_world; }

    void callers_data() {
        QTest::addColumn<Caller>("open");
        QTest::addColumn<QString>("address");
        const QString site = QStringLiteral("http://127.0.0.77:5087");
        QTest::newRow("support") << Caller([](MyApp*) { AccountState().openSupport(); })
                                 << AccountState::supportUrl().toString();
        QTest::newRow("official website")
            << Caller([](MyApp*) { SettingState().openOfficialWebsite(); })
            << SettingState::officialWebsiteUrl().toString();
        QTest::newRow("other platforms")
            << Caller([](MyApp*) { SettingState().openOtherPlatforms(); })
            << SettingState::otherPlatformsUrl().toString();
        QTest::newRow("terms row") << Caller([](MyApp*) {
            auto* about = qobject_cast<About*>(MyApp::navigator()->push("/about"));
            QTest::mouseClick(about->row(About::TermsRow), Qt::LeftButton);
        }) << site + "/terms.html";
        QTest::newRow("terms link of a statement") << Caller([](MyApp* app) {
            // This view dies when the lambda returns, before callers() looks for the dialog, so a
            // dialog parented to the view would already be gone.
            HtmlFragmentView view(app);
            emit view.linkActivated(QStringLiteral("https://site.test/terms.html?a=1"));
        }) << "https://site.test/terms.html?a=1";
        QTest::newRow("download page") << Caller([](MyApp* app) {
            UpdateOffer offer;
            offer.title = QStringLiteral("New version found");
            offer.url = QStringLiteral("https://dl.test/get");
            auto* d = new UpdateDialog(app, offer);
            d->open();
            QTest::mouseClick(d->updateButton(), Qt::LeftButton);
        }) << "https://dl.test/get";
    }
    // Each link shows the address to copy in place of doing nothing; Copy puts it on the
    // clipboard and closes the dialog.
    void callers() {
        QFETCH(Caller, open);
        QFETCH(QString, address);
        open(m_app);
        // The fake records the attempt even though it fails. Comparing the whole list also shows
        // that one click makes one attempt.
        QCOMPARE(m_world->urlOpener.opened, QList<QUrl>{QUrl(address)});
        QTRY_COMPARE(dialogs().size(), 1);
        // QPointer turns null when the object is destroyed, so the check at the end proves
        // deletion and not just hiding.
        QPointer<NoBrowserDialog> d = dialogs().first();
        QVERIFY(d->isVisible());
        QCOMPARE(d->address(), address);
        QCOMPARE(d->card()->accessibleName(), S().no_browser_opened());
        QTest::mouseClick(d->copyButton(), Qt::LeftButton);
        QCOMPARE(m_world->clipboard.texts, QStringList{address});
        QTRY_VERIFY(!d);
    }

    // A browser that opens, and an address that is refused, show nothing; Escape closes.
    void onlyAFailedBrowserShowsTheDialog() {
        HtmlFragmentView view(m_app);
        emit view.linkActivated(QStringLiteral("javascript:alert(1)"));
        emit view.linkActivated(QStringLiteral("file:///etc/passwd"));
        m_world->urlOpener.works = true;
        emit view.linkActivated(QStringLiteral("https://site.test/ok"));
        // Gives a dialog that was wrongly queued the chance to appear before its absence is
        // checked.
        QCoreApplication::processEvents();
        // Only the https address is listed: the two refused ones never reached the opener.
        QCOMPARE(m_world->urlOpener.opened, QList<QUrl>{QUrl("https://site.test/ok")});
        QVERIFY(dialogs().isEmpty());

        m_world->urlOpener.works = false;
        emit view.linkActivated(QStringLiteral("https://site.test/ok"));
        QTRY_COMPARE(dialogs().size(), 1);
        QPointer<NoBrowserDialog> d = dialogs().first();
        QTest::keyClick(d->closeButton(), Qt::Key_Escape);
        QTRY_VERIFY(!d);
        QVERIFY(m_world->clipboard.texts.isEmpty());
    }

    void textsFollowTheLanguage() {
        m_locale->setLocale(LocaleId{"zh", "CN"});
        // A child on the stack is fine here: it is destroyed at the end of this function, before
        // cleanup() deletes its parent.
        NoBrowserDialog d(m_app, QUrl("https://site.test/"));
        QCOMPARE(d.copyButton()->text(), S().copy());
        QCOMPARE(d.card()->accessibleName(), QStringLiteral("无法打开浏览器"));
        m_locale->setLocale(LocaleId{"en", "US"});
    }
};

QTEST_MAIN(TestNoBrowser)
#include "test_no_browser.moc"
