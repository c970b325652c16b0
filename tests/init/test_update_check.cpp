#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include "app/my_app.h"
#include "event/feedback.h"
#include "init/update_check.h"
#include "l10n/app_localization_delegate.h"
#include "l10n/current_locale.h"
#include "l10n/s.h"
#include "package_info.h"
#include "pages/about/about.h"
#include "pages/about/about_state.h"
#include "pages/about/update_dialog.h"
#include "reference_service.h"
#include "support/fakes.h"
#include "support/keyboard.h"
#include "support/network_watch.h"
#include "ui/navigator.h"

namespace {

const qint64 kRunning = QByteArray(PackageInfo::kBuildNumber).toLongLong();

// One platform entry of the update document as JSON text; absent fields are left out.
QByteArray entry(qint64 version, const char* name, int force, const char* msg,
                 const char* url = "https://dl.example.test/get") {
    QByteArray e = "{\"version\":" + QByteArray::number(version);
    if (name) e += QByteArray(",\"name\":\"") + name + "\"";
    if (force >= 0) e += ",\"force\":" + QByteArray::number(force);
    if (url) e += QByteArray(",\"url\":\"") + url + "\"";
    if (msg) e += QByteArray(",\"msg\":\"") + msg + "\"";
    return e + "}";
}

QByteArray document(const QByteArray& windows, const QByteArray& mac, const QByteArray& ubuntu) {
    return "{\"windows\":" + windows + ",\"mac\":" + mac + ",\"ubuntu\":" + ubuntu + "}";
}

QByteArray encoded(const QByteArray& json) {
    return json.toBase64();
}

UpdateDialog* openUpdateDialog() {
    MyApp* app = MyApp::instance();
    return app ? app->findChild<UpdateDialog*>() : nullptr;
}

int updateRequests(const ReferenceService& service) {
    int n = 0;
    for (const auto& r : service.requests()) n += r.path == QLatin1String("/update");
    return n;
}

}  // namespace

class TestUpdateCheck : public QObject {
    Q_OBJECT

    TestWorld* m_world = nullptr;
    ReferenceService* m_service = nullptr;
    CurrentLocale* m_locale = nullptr;
    MyApp* m_app = nullptr;
    About* m_about = nullptr;

    // Clicks the About screen's Update row and waits for the check to end.
    void runAboutCheck() {
        QTest::mouseClick(m_about->row(About::UpdateRow), Qt::LeftButton);
        QVERIFY(Feedback::instance().loadingVisible());
        QTRY_VERIFY(!Feedback::instance().loadingVisible());
        QCoreApplication::processEvents();
    }

  private slots:
    void initTestCase() {
        m_world = new TestWorld(42);
        m_service = new ReferenceService(m_world->deployment);
        QVERIFY(m_service->listen(5087, QHostAddress(m_world->host1())));
        S::resetForTesting();
        AppLocalizationDelegate::resetForTesting();
    }
    void init() {
        m_world->resetPreferences();
        m_world->systemInfo.os = QStringLiteral("linux");
        m_world->urlOpener.opened.clear();
        m_service->clearFaults();
        m_service->clearRequests();
        m_locale = new CurrentLocale;
        m_app = new MyApp(m_locale);
        m_app->resize(1000, 760);
        m_app->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_app));
        m_about = qobject_cast<About*>(MyApp::navigator()->push("/about"));
        QVERIFY(m_about);
    }
    void cleanup() {
        delete m_app;
        delete m_locale;
    }
    void cleanupTestCase() {
        delete m_service;
        delete m_world;
    }

    void versionReadsDashUntilTheNextTurn() {
        About fresh;
        QCOMPARE(fresh.versionText(), QStringLiteral("-"));
        QCOMPARE(fresh.state()->version(), QStringLiteral("-"));
        QTRY_COMPARE(fresh.versionText(), QString::fromLatin1(PackageInfo::kVersionName));
        QVERIFY(fresh.versionText().contains('.'));  // the dotted name, not the build number
    }

    void aboutCheckAgainstTheServedDocument_data() {
        QTest::addColumn<QString>("os");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("outcome");  // "dialog", "latest" or "nothing"
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("cancel");
        const QByteArray null = "null";
        const QByteArray newer = entry(kRunning + 1, "1.2.0", 0, "Faster connects");
        const QString titled = QStringLiteral("New version found 1.2.0");

        QTest::newRow("newer build") << "linux" << encoded(document(null, null, newer)) << "dialog"
                                     << titled << "Faster connects" << true;
        QTest::newRow("newer build, forced")
            << "linux" << encoded(document(null, null, entry(kRunning + 1, "1.2.0", 1, "Fix")))
            << "dialog" << titled << "Fix" << false;
        QTest::newRow("force absent")
            << "linux" << encoded(document(null, null, entry(kRunning + 5, "2.0", -1, "x")))
            << "dialog"
            << "New version found 2.0"
            << "x" << true;
        QTest::newRow("name absent")
            << "linux" << encoded(document(null, null, entry(kRunning + 1, nullptr, 0, "m")))
            << "dialog"
            << "New version found "
            << "m" << true;
        QTest::newRow("msg absent")
            << "linux" << encoded(document(null, null, entry(kRunning + 1, "1.2.0", 0, nullptr)))
            << "dialog" << titled << "" << true;
        QTest::newRow("white space around")
            << "linux"
            << "\r\n  " + encoded(document(null, null, newer)) + " \n"
            << "dialog" << titled << "Faster connects" << true;
        QTest::newRow("equal build")
            << "linux" << encoded(document(null, null, entry(kRunning, "1.0.0", 0, "m")))
            << "latest"
            << ""
            << "" << false;
        QTest::newRow("older build")
            << "linux" << encoded(document(null, null, entry(kRunning - 1, "0.9", 0, "m")))
            << "latest"
            << ""
            << "" << false;
        QTest::newRow("null entry") << "linux" << encoded(document(newer, newer, null)) << "nothing"
                                    << ""
                                    << "" << false;
        QTest::newRow("version absent")
            << "linux" << encoded(document(null, null, "{\"name\":\"1.2.0\"}")) << "nothing"
            << ""
            << "" << false;
        QTest::newRow("plain JSON") << "linux" << document(null, null, newer) << "nothing"
                                    << ""
                                    << "" << false;
        QTest::newRow("not UTF-8") << "linux" << QByteArray("\xff\xfe{}").toBase64() << "nothing"
                                   << ""
                                   << "" << false;
        QTest::newRow("JSON array") << "linux" << encoded("[1,2]") << "nothing"
                                    << ""
                                    << "" << false;
        QTest::newRow("windows reads windows") << "win" << encoded(document(newer, null, null))
                                               << "dialog" << titled << "Faster connects" << true;
        QTest::newRow("mac null on mac")
            << "darwin" << encoded(document(newer, null, newer)) << "nothing"
            << ""
            << "" << false;
        QTest::newRow("other system")
            << "freebsd" << encoded(document(newer, newer, newer)) << "nothing"
            << ""
            << "" << false;
    }
    // A name holding markup is shown as the text it is, and cannot size the dialog.
    void markupInTheNameStaysText() {
        const char* name = "<img src=x width=4000 height=3000><b>1.2</b>";
        m_service->setUpdateDocument(
            encoded(document("null", "null", entry(kRunning + 1, name, 0, "<i>m</i>"))));
        runAboutCheck();
        UpdateDialog* d = openUpdateDialog();
        QVERIFY(d);
        QCOMPARE(d->title(), QStringLiteral("New version found ") + QLatin1String(name));
        auto* title = d->findChild<QLabel*>(QStringLiteral("updateDialogTitle"));
        QVERIFY(title);
        QVERIFY2(title->sizeHint().height() < 300,
                 qPrintable(QString::number(title->sizeHint().height())));
        QVERIFY(d->sizeHint().width() < 1200);
    }

    void aboutCheckAgainstTheServedDocument() {
        QFETCH(QString, os);
        QFETCH(QByteArray, body);
        QFETCH(QString, outcome);
        QFETCH(QString, title);
        QFETCH(QString, text);
        QFETCH(bool, cancel);
        m_world->systemInfo.os = os;
        m_service->setUpdateDocument(body);

        runAboutCheck();

        UpdateDialog* d = openUpdateDialog();
        QCOMPARE(d != nullptr, outcome == QLatin1String("dialog"));
        const QStringList latest = {QStringLiteral("This is the latest version")};
        QCOMPARE(Feedback::instance().shownSnacks(),
                 outcome == QLatin1String("latest") ? latest : QStringList());
        if (!d) return;
        QVERIFY(d->isVisible());
        QCOMPARE(d->title(), title);
        QCOMPARE(d->text(), text);
        QCOMPARE(d->updateButton()->text(), QStringLiteral("Update"));
        QCOMPARE(d->cancelButton() != nullptr, cancel);
        if (cancel) QCOMPARE(d->cancelButton()->text(), QStringLiteral("Cancel"));
        // About's dialog points with the hand on both buttons; Update is drawn in red.
        QCOMPARE(d->updateButton()->cursor().shape(), Qt::PointingHandCursor);
        if (cancel) QCOMPARE(d->cancelButton()->cursor().shape(), Qt::PointingHandCursor);
        QVERIFY(d->updateButton()->styleSheet().contains(QStringLiteral("#FF453A")));
        // A click beside the card leaves it open.
        QTest::mouseClick(d, Qt::LeftButton, {}, QPoint(5, 5));
        QCoreApplication::processEvents();
        QCOMPARE(openUpdateDialog(), d);
        QVERIFY(m_world->urlOpener.opened.isEmpty());
    }

    void failedRequestEndsQuietly_data() {
        QTest::addColumn<int>("fault");
        QTest::newRow("500") << int(ReferenceService::Fault::Status500);
        QTest::newRow("dropped") << int(ReferenceService::Fault::Drop);
    }
    void failedRequestEndsQuietly() {
        QFETCH(int, fault);
        m_service->setUpdateDocument(
            encoded(document("null", "null", entry(kRunning + 1, "n", 0, "m"))));
        m_service->setFault(ReferenceService::Fault(fault), QStringLiteral("/update"));
        runAboutCheck();
        QVERIFY(!openUpdateDialog());
        QVERIFY(Feedback::instance().shownSnacks().isEmpty());
        // Qt's network layer may retry a dropped GET once by itself.
        QVERIFY(updateRequests(*m_service) >= 1);
    }

    void requestIsAPlainGet() {
        m_service->setUpdateDocument(encoded(document("null", "null", "null")));
        runAboutCheck();
        const auto request = m_service->lastRequest();
        QCOMPARE(request.method, QByteArray("GET"));
        QCOMPARE(request.path, QStringLiteral("/update"));
        QVERIFY(request.query.isEmpty());
        QVERIFY(!request.hasHeader("Authorization"));
    }

    void rowAndArrowEachStartOneCheck() {
        m_service->setUpdateDocument(encoded(document("null", "null", "null")));
        QTest::mouseClick(m_about->row(About::UpdateRow), Qt::LeftButton);
        QTRY_VERIFY(!Feedback::instance().loadingVisible());
        QTRY_COMPARE(updateRequests(*m_service), 1);
        const NetworkWatch net;
        QTest::mouseClick(m_about->row(About::UpdateRow)->arrow(), Qt::LeftButton);
        QCOMPARE(net.started(), 1);  // the arrow's press does not also reach the row
        QVERIFY(Feedback::instance().loadingVisible());
        QTRY_VERIFY(!Feedback::instance().loadingVisible());
        QTRY_COMPARE(updateRequests(*m_service), 2);
        QVERIFY(net.settle());
        QCOMPARE(net.started(), 1);
    }

    void websiteRowsOpenTheirPages() {
        // The arrows show no text: they carry their row's words for the pointer and screen readers.
        for (About::Row r : {About::TermsRow, About::PrivacyRow, About::UpdateRow}) {
            QCOMPARE(m_about->row(r)->arrow()->toolTip(), m_about->row(r)->text());
            QCOMPARE(m_about->row(r)->arrow()->accessibleName(), m_about->row(r)->text());
        }
        QCOMPARE(m_about->row(About::TermsRow)->arrow()->toolTip(), S().Terms_of_Service());
        QTest::mouseClick(m_about->row(About::TermsRow), Qt::LeftButton);
        QTest::mouseClick(m_about->row(About::PrivacyRow)->arrow(), Qt::LeftButton);
        const QString site = m_world->deployment.website;
        QCOMPARE(m_world->urlOpener.opened,
                 (QList<QUrl>{QUrl(site + "/terms.html"), QUrl(site + "/privacy.html")}));
    }

    void updateOpensOnlyWebAddresses_data() {
        QTest::addColumn<QByteArray>("url");
        QTest::addColumn<bool>("opened");
        QTest::addColumn<bool>("byKeyboard");  // Tab to Update, then Space
        QTest::newRow("https") << QByteArray("https://dl.example.test/get") << true << false;
        QTest::newRow("https, keyboard")
            << QByteArray("https://dl.example.test/get") << true << true;
        QTest::newRow("http") << QByteArray("http://dl.example.test/get") << true << false;
        QTest::newRow("file") << QByteArray("file:///etc/passwd") << false << false;
        QTest::newRow("javascript") << QByteArray("javascript:alert(1)") << false << false;
        QTest::newRow("empty") << QByteArray("") << false << false;
    }
    void updateOpensOnlyWebAddresses() {
        QFETCH(QByteArray, url);
        QFETCH(bool, opened);
        QFETCH(bool, byKeyboard);
        const QByteArray item = entry(kRunning + 1, "1.2.0", 1, "m", url.constData());
        m_service->setUpdateDocument(encoded(document("null", "null", item)));
        runAboutCheck();
        QPointer<UpdateDialog> d = openUpdateDialog();
        QVERIFY(d);
        if (byKeyboard) {
            QVERIFY(tabTo(d, d->updateButton()));
            QTest::keyClick(d->updateButton(), Qt::Key_Space);
        } else {
            QTest::mouseClick(d->updateButton(), Qt::LeftButton);
        }
        const QList<QUrl> expected =
            opened ? QList<QUrl>{QUrl(QString::fromUtf8(url))} : QList<QUrl>{};
        QCOMPARE(m_world->urlOpener.opened, expected);
        // Even a mandatory update closes after Update; the program goes on.
        QTRY_VERIFY(!d);
    }

    void cancelAndEscapeCloseWithoutOpening() {
        const QByteArray item = entry(kRunning + 1, "1.2.0", 0, "m");
        m_service->setUpdateDocument(encoded(document("null", "null", item)));
        runAboutCheck();
        QPointer<UpdateDialog> d = openUpdateDialog();
        QVERIFY(d);
        QTest::mouseClick(d->cancelButton(), Qt::LeftButton);
        QTRY_VERIFY(!d);

        runAboutCheck();
        d = openUpdateDialog();
        QVERIFY(d);
        QTest::keyClick(d->updateButton(), Qt::Key_Escape);
        QTRY_VERIFY(!d);
        QVERIFY(m_world->urlOpener.opened.isEmpty());
    }

    void escapeLeavesAMandatoryDialogOpen() {
        const QByteArray item = entry(kRunning + 1, "1.2.0", 1, "m");
        m_service->setUpdateDocument(encoded(document("null", "null", item)));
        runAboutCheck();
        UpdateDialog* d = openUpdateDialog();
        QVERIFY(d);
        QTest::keyClick(d->updateButton(), Qt::Key_Escape);
        QCoreApplication::processEvents();
        QCOMPARE(openUpdateDialog(), d);
    }

    void startUpCheckIsSilentUnlessNewer_data() {
        QTest::addColumn<qint64>("offered");
        QTest::addColumn<bool>("dialog");
        QTest::newRow("newer") << kRunning + 1 << true;
        QTest::newRow("equal") << kRunning << false;
    }
    void startUpCheckIsSilentUnlessNewer() {
        QFETCH(qint64, offered);
        QFETCH(bool, dialog);
        m_service->setUpdateDocument(
            encoded(document("null", "null", entry(offered, "1.2.0", 0, "Notes"))));
        checkUpdateAtStart(m_app->homeView());
        QVERIFY(!Feedback::instance().loadingVisible());
        QTRY_COMPARE(updateRequests(*m_service), 1);
        QVERIFY(NetworkWatch().settle());
        QVERIFY(Feedback::instance().shownSnacks().isEmpty());
        UpdateDialog* d = openUpdateDialog();
        QCOMPARE(d != nullptr, dialog);
        if (!d) return;
        // The start-up title carries no version name, and its buttons keep the usual pointer.
        QCOMPARE(d->title(), QStringLiteral("New version found"));
        QCOMPARE(d->text(), QStringLiteral("Notes"));
        QVERIFY(d->cancelButton());
        QVERIFY(d->updateButton()->cursor().shape() != Qt::PointingHandCursor);
    }

    // A package that apt keeps up to date is updated with apt: the dialog says so and copies the
    // command instead of opening the download page. Elsewhere it points at the download page.
    void packageFromARepositoryUpdatesWithApt_data() {
        QTest::addColumn<QString>("os");
        QTest::addColumn<bool>("repository");
        QTest::addColumn<bool>("viaApt");
        QTest::newRow("linux, repository") << "linux" << true << true;
        QTest::newRow("linux, download") << "linux" << false << false;
        QTest::newRow("windows") << "win" << true << false;
    }
    void packageFromARepositoryUpdatesWithApt() {
        QFETCH(QString, os);
        QFETCH(bool, repository);
        QFETCH(bool, viaApt);
        m_world->systemInfo.os = os;
        m_world->installSource.repository = repository;
        m_world->clipboard.texts.clear();
        const QByteArray item = entry(kRunning + 1, "1.2.0", 1, "Notes");
        m_service->setUpdateDocument(encoded(document(item, "null", item)));
        runAboutCheck();
        QPointer<UpdateDialog> d = openUpdateDialog();
        QVERIFY(d);
        QCOMPARE(d->text(), QStringLiteral("Notes"));
        QCOMPARE(d->hint(), viaApt ? S().update_with_package_manager() : QString());
        QCOMPARE(d->updateButton()->text(), viaApt ? S().copy() : S().update());
        QTest::mouseClick(d->updateButton(), Qt::LeftButton);
        QTRY_VERIFY(!d);
        const QList<QUrl> page{QUrl(QStringLiteral("https://dl.example.test/get"))};
        QCOMPARE(m_world->urlOpener.opened, viaApt ? QList<QUrl>{} : page);
        QCOMPARE(m_world->clipboard.texts,
                 viaApt ? QStringList{"sudo apt update && sudo apt upgrade"} : QStringList{});
        m_world->installSource.repository = false;
    }

    void dialogTextsFollowTheLanguage() {
        m_locale->setLocale(LocaleId{"ja", "JP"});
        m_service->setUpdateDocument(
            encoded(document("null", "null", entry(kRunning, "1.0.0", 0, "m"))));
        runAboutCheck();
        QCOMPARE(Feedback::instance().shownSnacks(), QStringList{S().this_is_the_latest_version()});
        QVERIFY(S().this_is_the_latest_version() != QStringLiteral("This is the latest version"));
        m_locale->setLocale(LocaleId{"en", "US"});
    }

    // The decision itself, for inputs the served document cannot vary.
    void runningBuildMustBeANumber() {
        const QByteArray body = encoded(document("null", "null", entry(kRunning + 1, "n", 0, "m")));
        const auto bad = UpdateCheck::evaluate(body, "linux", "1.0.0", UpdateCheckKind::About);
        QCOMPARE(bad.kind, UpdateOutcome::Kind::Nothing);
        const auto good = UpdateCheck::evaluate(body, "linux", QString::number(kRunning),
                                                UpdateCheckKind::AtStart);
        QCOMPARE(good.kind, UpdateOutcome::Kind::Offer);
        QCOMPARE(good.offer.url, QStringLiteral("https://dl.example.test/get"));
        QVERIFY(!good.offer.handCursor);
    }
};

QTEST_MAIN(TestUpdateCheck)
#include "test_update_check.moc"
