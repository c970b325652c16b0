// The log view reached from the settings screen: the recent log without a secret in it,
// following new lines within its bound, Copy and Save.
#include <QDir>
#include <QFile>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>

#include "app/my_app.h"
#include "base/debug_log.h"
#include "base/log_filter.h"
#include "base/log_ring.h"
#include "event/feedback.h"
#include "l10n/app_localization_delegate.h"
#include "l10n/current_locale.h"
#include "l10n/s.h"
#include "pages/log/log_page.h"
#include "pages/log/log_state.h"
#include "pages/setting/setting.h"
#include "support/fakes.h"
#include "support/secret_sample.h"
#include "ui/navigator.h"

// Runs the log page inside the whole application: a test writes lines through VLOG, opens the page
// by way of the settings row, and checks what is shown, copied or saved, mostly against the text
// held by the page's state. One TestWorld, with its fake clipboard and file chooser, serves all
// the tests, while init() empties the log ring and the filter's known secrets and builds a new
// MyApp. A test that looks for leaked secrets therefore has to store them in the preferences and
// log them itself before it opens the page.
class TestLogPage : public QObject {
    Q_OBJECT

    TestWorld* m_world = nullptr;
    CurrentLocale* m_locale = nullptr;
    MyApp* m_app = nullptr;
    SecretSample m_secrets;
    // Holds nothing secret, so it must pass the filter word for word. Finding it shows that the
    // log is really there, and that the secrets are not missing merely because the text is empty.
    const QString kEvent = QStringLiteral("connection: Connect in Disconnected -> Connecting");

    // Opens the log the way the user does: the settings screen's Log row.
    LogPage* openLog() {
        auto* setting = qobject_cast<Setting*>(MyApp::navigator()->push("/setting"));
        if (!setting) return nullptr;
        QTest::mouseClick(setting->row(Setting::LogRow), Qt::LeftButton);
        // Read straight after the click, so the row must push its page before mouseClick()
        // returns. If another page is on top the cast gives null, which the callers catch with
        // QVERIFY(page).
        return qobject_cast<LogPage*>(MyApp::navigator()->top());
    }

    bool snackShown(const QString& text) {
        return QTest::qWaitFor([&] { return Feedback::instance().shownSnacks().contains(text); },
                               2000);
    }

  private slots:
    void initTestCase() {
        m_world = new TestWorld(150);
        S::resetForTesting();
        AppLocalizationDelegate::resetForTesting();
    }
    void init() {
        m_world->resetPreferences();
        m_world->clipboard.texts.clear();
        m_world->saveFileChooser.asked.clear();
        // An empty answer stands for a cancelled dialog; a test that wants a file sets a path
        // before it clicks Save.
        m_world->saveFileChooser.answer.clear();
        // The token must be unknown again at the start of each test, or the "early line" case
        // would no longer cover a token logged before it was recognised.
        LogFilter::forgetSecretsForTesting();
        DebugLog::ring().clear();
        m_locale = new CurrentLocale;
        m_app = new MyApp(m_locale);
        m_app->resize(1000, 760);
        m_app->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_app));
    }
    void cleanup() {
        // The window was built with the locale's pointer, so it goes first.
        delete m_app;
        delete m_locale;
    }
    void cleanupTestCase() { delete m_world; }

    // Everything the program wrote is there, in its filtered form, and none of the secrets:
    // not even a token that reached the log before the program knew it was one.
    void showsTheRecentLogWithoutASecret() {
        // Logged before writeToPreferences(), yet expected below as "early line [hidden]":
        // filtering each line only with the secrets known when it is written would not be enough.
        VLOG() << "early line" << m_secrets.token;
        m_secrets.writeToPreferences();
        m_secrets.writeToLog();
        VLOG() << kEvent;

        LogPage* page = openLog();
        QVERIFY(page);
        QCOMPARE(page->titleText(), S().Log());
        QCOMPARE(page->view()->accessibleName(), S().Log());
        const QString shown = page->view()->toPlainText();
        QVERIFY2(shown.contains(kEvent), qPrintable(shown));
        QVERIFY(shown.contains(QLatin1String("signed in as [e-mail]")));
        QVERIFY(shown.contains(QLatin1String("[core configuration hidden]")));
        QVERIFY(shown.contains(QLatin1String("early line [hidden]")));
        QCOMPARE(m_secrets.foundIn(shown), QStringList());
        QCOMPARE(m_secrets.foundIn(page->state()->text()), QStringList());
        QVERIFY(page->view()->isReadOnly());
    }

    // Lines written while the page is open appear; the view never holds more than the ring.
    void followsNewLinesWithinTheRingsBound() {
        VLOG() << "before";
        LogPage* page = openLog();
        QVERIFY(page);
        // Nothing was stored in the preferences in this test, so the address has to be hidden
        // without having been made known first.
        VLOG() << "while open, from" << m_secrets.email;
        QTRY_VERIFY(
            page->view()->toPlainText().contains(QLatin1String("while open, from [e-mail]")));

        const int capacity = DebugLog::ring().capacity();
        // Numbers run from 0 to capacity + 49, so at least the first 50 flood lines and "before"
        // are pushed out. With a capacity of 1000, for example, 1050 lines are written and "flood
        // 50" is the oldest that can remain.
        for (int i = 0; i < capacity + 50; ++i) VLOG() << "flood" << i;
        // The view may catch up only once events run. Waiting for the last line first means the
        // checks below see the finished state, not one halfway through the flood.
        QTRY_VERIFY(
            page->view()->toPlainText().contains(QStringLiteral("flood %1").arg(capacity + 49)));
        QCOMPARE(DebugLog::ring().size(), capacity);
        QVERIFY(page->view()->blockCount() <= capacity);
        QVERIFY(!page->view()->toPlainText().contains(QLatin1String("before")));
        QVERIFY(!page->view()->toPlainText().contains(QLatin1String("flood 0\n")));
    }

    void copyPutsTheFilteredLogOnTheClipboard() {
        m_secrets.writeToPreferences();
        m_secrets.writeToLog();
        VLOG() << kEvent;
        LogPage* page = openLog();
        QVERIFY(page);
        QTest::mouseClick(page->copyButton(), Qt::LeftButton);
        QCOMPARE(m_world->clipboard.texts.size(), 1);
        const QString copied = m_world->clipboard.texts.first();
        QVERIFY(copied.contains(kEvent));
        QCOMPARE(copied, page->state()->text());
        QCOMPARE(m_secrets.foundIn(copied), QStringList());
        QVERIFY(snackShown(S().copy_successfully()));
    }

    // Save asks where, then writes exactly what the page shows, readable by the user alone.
    void saveWritesTheLogWhereTheUserChose() {
        m_secrets.writeToPreferences();
        m_secrets.writeToLog();
        VLOG() << kEvent;
        LogPage* page = openLog();
        QVERIFY(page);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("chosen.txt"));
        m_world->saveFileChooser.answer = path;
        QTest::mouseClick(page->saveButton(), Qt::LeftButton);

        QCOMPARE(m_world->saveFileChooser.asked.size(), 1);
        const QString suggested = m_world->saveFileChooser.asked.first().fileName;
        QVERIFY2(suggested.startsWith(QLatin1String("vantiro-log-")) &&
                     suggested.endsWith(QLatin1String(".txt")),
                 qPrintable(suggested));
        QFile saved(path);
        QVERIFY(saved.open(QIODevice::ReadOnly));
        const QString text = QString::fromUtf8(saved.readAll());
        // There is no wait after the click, so the file must be complete by the time the click has
        // been handled.
        QCOMPARE(text, page->state()->text());
        QVERIFY(text.contains(kEvent));
        QCOMPARE(m_secrets.foundIn(text), QStringList());
        // The mask keeps just the read bits of group and others: a file with mode 0600 leaves
        // nothing and passes, one with 0644 leaves both and fails.
        QCOMPARE(saved.permissions() & (QFile::ReadGroup | QFile::ReadOther), QFile::Permissions());
        QVERIFY(snackShown(S().saved_to().arg(QStringLiteral("chosen.txt"))));
    }

    void aCancelledOrFailedSaveWritesNothing() {
        VLOG() << kEvent;
        LogPage* page = openLog();
        QVERIFY(page);
        QTemporaryDir dir;
        // Cancelled: no file, no message.
        QTest::mouseClick(page->saveButton(), Qt::LeftButton);
        QCOMPARE(m_world->saveFileChooser.asked.size(), 1);
        QVERIFY(QDir(dir.path()).isEmpty());
        QVERIFY(Feedback::instance().shownSnacks().isEmpty());
        // A folder that does not exist: the user is told.
        m_world->saveFileChooser.answer = dir.filePath(QStringLiteral("missing/log.txt"));
        QTest::mouseClick(page->saveButton(), Qt::LeftButton);
        QVERIFY(snackShown(S().save_failed()));
        // The page must not create the missing folder on its own to make the save succeed.
        QVERIFY(!QFile::exists(m_world->saveFileChooser.answer));
    }
};

QTEST_MAIN(TestLogPage)
#include "test_log_page.moc"
