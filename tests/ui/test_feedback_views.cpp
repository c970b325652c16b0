/*
 * Drives the Feedback singleton and checks what the one MyApp window draws for it: messages shown
 * in turn in the snack bar, and a loading overlay that covers the window. All the tests share that
 * window, so init() puts Feedback back to idle before each one and cleanup() takes the navigator
 * home after it. Being visible does not prove that a widget is in front, so stacking is checked by
 * asking the window which widget lies at a point.
 */
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>

#include "app/my_app.h"
#include "event/feedback.h"
#include "l10n/current_locale.h"
#include "ui/loading_overlay.h"
#include "ui/navigator.h"
#include "ui/page.h"
#include "ui/snack_bar_host.h"

// The snack-bar host and the loading overlay drawn by the root view from Feedback's state.
class TestFeedbackViews : public QObject {
    Q_OBJECT

    CurrentLocale* m_locale = nullptr;
    // Has no parent, so cleanupTestCase() deletes it; the locale it was given is a child of the
    // test object and outlives it.
    MyApp* m_app = nullptr;

    Feedback& feedback() { return Feedback::instance(); }
    SnackBarHost* bar() const { return m_app->snackBarHost(); }
    LoadingOverlay* overlay() const { return m_app->loadingOverlay(); }

    // Whatever a pointer at the middle of `w` would hit.
    QWidget* hitAt(QWidget* w) const { return m_app->childAt(w->mapTo(m_app, w->rect().center())); }
    // childAt() gives the deepest widget at the point, so a label inside the bar counts as the
    // bar. A null hit counts as not on top.
    bool barIsOnTop() const {
        QWidget* hit = hitAt(bar());
        return hit && (hit == bar() || bar()->isAncestorOf(hit));
    }

  private slots:
    void initTestCase() {
        m_locale = new CurrentLocale(this);
        m_app = new MyApp(m_locale);
        m_app->resize(1000, 760);
        m_app->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_app));
    }
    void cleanupTestCase() { delete m_app; }
    void init() {
        feedback().reset();
        feedback().dismissLoading();
        // At 150 ms each, three messages drain well within the 5 s wait below. Tests that need a
        // message to stay raise this to 60000.
        feedback().setSnackDuration(150);
        // reset() drops the message without announcing it; clear what the bar still shows.
        emit feedback().snackChanged(QString());
    }
    void cleanup() {
        MyApp::navigator()->popToHome();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    void messagesShowOneAtATimeInOrder() {
        QStringList seen;
        QTimer sampler;
        // Polls the bar and notes a text only when it differs from the last one noted, so a
        // message sampled many times is listed once, while a wrong order or a return to an earlier
        // message changes the list.
        connect(&sampler, &QTimer::timeout, this, [&] {
            const QString now = bar()->isVisible() ? bar()->text() : QString();
            if (!now.isEmpty() && (seen.isEmpty() || seen.last() != now)) seen << now;
        });
        sampler.start(5);

        feedback().snack("first");
        feedback().snack("second");
        feedback().snack("third");
        // Checked without waiting: the first message shows within its own snack() call, and the
        // later two must queue behind it, not replace it.
        QVERIFY(bar()->isVisible());
        QCOMPARE(bar()->text(), QStringLiteral("first"));
        QVERIFY(barIsOnTop());
        // Bottom of the window, inside it.
        QVERIFY(m_app->rect().contains(bar()->geometry()));
        // With the requested height of 760 the limit is 570, so the bar has to end in the lowest
        // quarter.
        QVERIFY(bar()->geometry().bottom() > m_app->height() * 3 / 4);

        QTRY_VERIFY_WITH_TIMEOUT(
            feedback().currentSnack().isEmpty() && feedback().pendingSnacks() == 0, 5000);
        QCOMPARE(seen, QStringList({"first", "second", "third"}));
        QVERIFY(!bar()->isVisible());
    }

    void messageRaisedBeforeAPopOutlivesThePage() {
        // A minute on show, so the message cannot expire during the test and blur the result.
        feedback().setSnackDuration(60000);
        QPointer<Page> page = MyApp::navigator()->push("/sign_in");
        QVERIFY(page);
        feedback().snack("Saved");
        QVERIFY(MyApp::navigator()->pop());
        // Destroys the popped page now, so a bar that lived inside it would be gone before the
        // checks below.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(page.isNull());

        QVERIFY(bar()->isVisible());
        QCOMPARE(bar()->text(), QStringLiteral("Saved"));
        QVERIFY(barIsOnTop());
    }

    void overlayFollowsTheLoadingFlag() {
        QVERIFY(!overlay()->isVisible());
        QVERIFY(!overlay()->animating());

        feedback().showLoading();
        QVERIFY(overlay()->isVisible());
        QCOMPARE(overlay()->geometry(), m_app->rect());
        QVERIFY(overlay()->animating());
        // Nothing is pushed, so current() is the home view, and a pointer at its middle must meet
        // the overlay instead.
        QCOMPARE(hitAt(MyApp::navigator()->current()), overlay());

        feedback().dismissLoading();
        QVERIFY(!overlay()->isVisible());
        // No animation keeps running once the indicator is gone.
        QVERIFY(!overlay()->animating());
    }

    void overlayBlocksPointerAndKeyboard() {
        Page* page = MyApp::navigator()->push("/sign_in");
        auto* button = new QPushButton("Go", page->content());
        page->contentLayout()->addWidget(button);
        page->contentLayout()->addStretch();
        QSignalSpy clicks(button, &QPushButton::clicked);
        // A widget added to a page already on show appears only once queued events run; the click
        // position below is taken after that, when the layout has placed it.
        QTRY_VERIFY(button->isVisible());
        QWindow* window = m_app->windowHandle();
        const QPoint at = button->mapTo(m_app, button->rect().center());

        // Through the window, as a real pointer would go.
        QTest::mouseClick(window, Qt::LeftButton, {}, at);
        // Proves that the position hits the button; without this, an unchanged count later would
        // say nothing about the overlay.
        QCOMPARE(clicks.count(), 1);

        feedback().showLoading();
        QTest::mouseClick(window, Qt::LeftButton, {}, at);
        button->setFocus();  // even a page that grabs the focus gets no keys
        QTest::keyClick(window, Qt::Key_Space);
        QTest::keyClick(window, Qt::Key_Return);
        QCOMPARE(clicks.count(), 1);

        feedback().dismissLoading();
        QTest::mouseClick(window, Qt::LeftButton, {}, at);
        // One click from before the overlay and one from now: those made while loading were
        // discarded, not held back and delivered late.
        QCOMPARE(clicks.count(), 2);
    }

    // Both orders are tried, since a widget that merely raises itself when shown would win or lose
    // depending on which came last.
    void overlayStaysBelowTheMessageBar_data() {
        QTest::addColumn<bool>("loadingFirst");
        QTest::newRow("loading, then message") << true;
        QTest::newRow("message, then loading") << false;
    }
    void overlayStaysBelowTheMessageBar() {
        QFETCH(bool, loadingFirst);
        feedback().setSnackDuration(60000);
        if (loadingFirst) feedback().showLoading();
        feedback().snack("Network error");
        if (!loadingFirst) feedback().showLoading();
        QVERIFY(overlay()->isVisible());
        QVERIFY(barIsOnTop());
        feedback().dismissLoading();
        QVERIFY(barIsOnTop());
    }
};

QTEST_MAIN(TestFeedbackViews)
#include "test_feedback_views.moc"
