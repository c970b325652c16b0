#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QtTest>

#include "config/pref_keys.h"
#include "config/preferences.h"
#include "connection/core_files.h"
#include "init/init.h"
#include "l10n/current_locale.h"
#include "reference_service.h"
#include "support/fakes.h"
#include "support/serve_world.h"

class InitTest : public QObject {
    Q_OBJECT
    TestWorld world{15};
    CurrentLocale locale;
    std::unique_ptr<ReferenceService> service;

  private slots:
    void initTestCase() {
        // Comes before the core folder is looked up: test mode redirects the writable
        // QStandardPaths locations, and the next line deletes a folder.
        QStandardPaths::setTestModeEnabled(true);
        // Files left by an earlier run would hide a failed copy, since existing ones are not
        // overwritten.
        QDir(coreDirectory()).removeRecursively();
        service = serveWorld(world);
        QVERIFY(service);
    }
    // Qt Test calls this before each data row too. Without it the index stored by the first
    // language row would win over the tag of the next.
    void init() { world.resetPreferences(); }

    void languageFromTheSystemTag_data() {
        QTest::addColumn<QString>("tag");
        QTest::addColumn<int>("index");
        QTest::newRow("zh-Hant-TW") << "zh-Hant-TW" << 2;
        QTest::newRow("zh-Hans-CN") << "zh-Hans-CN" << 1;
        QTest::newRow("zh-HK") << "zh-HK" << 2;
        // zh-HK has no script and gives 2 by its region, but here Hans decides before TW is
        // considered and gives 1.
        QTest::newRow("zh-Hans-TW: Hans comes first") << "zh-Hans-TW" << 1;
        QTest::newRow("ko-KR") << "ko-KR" << 3;
        QTest::newRow("ja-JP") << "ja-JP" << 4;
        QTest::newRow("fr-FR") << "fr-FR" << 0;
        QTest::newRow("en-US") << "en-US" << 0;
    }
    void languageFromTheSystemTag() {
        QFETCH(QString, tag);
        QFETCH(int, index);
        world.systemInfo.tag = tag;
        QVERIFY(Init::loadSettings(this, {}));
        QCOMPARE(Preferences::instance().getInt(PrefKeys::SETTING_LANGUAGE),
                 std::optional<qint64>(index));
        QCOMPARE(locale.value(), *CurrentLocale::forLanguageIndex(index));
    }

    void aStoredLanguageWinsOverTheSystem() {
        world.systemInfo.tag = QStringLiteral("ja-JP");
        Preferences::instance().setInt(PrefKeys::SETTING_LANGUAGE, 2);
        QVERIFY(Init::loadSettings(this, {}));
        QCOMPARE(locale.value(), *CurrentLocale::forLanguageIndex(2));
        QCOMPARE(Preferences::instance().getInt(PrefKeys::SETTING_LANGUAGE),
                 std::optional<qint64>(2));
    }

    void coreFilesAreCopiedOnceAndMadeExecutable() {
        QVERIFY(Init::loadSettings(this, {}));
        const QString dir = coreDirectory();
        for (const QString& name : CoreFiles::dataFiles() + CoreFiles::executables()) {
            QVERIFY2(QFile::exists(dir + QLatin1Char('/') + name), qPrintable(name));
        }
        QVERIFY(QFileInfo(dir + QStringLiteral("/zrp")).isExecutable());
        QVERIFY(QFileInfo(dir + QStringLiteral("/zrt")).isExecutable());

        // An older copy stays; a deleted file comes back.
        QFile old(dir + QStringLiteral("/geoip.dat"));
        // Truncating and writing "older copy" leaves exactly 10 bytes. The size checks below use
        // that: 10 means the old file was left alone, while more than 10 means the deleted one was
        // copied again in full.
        QVERIFY(old.open(QIODevice::WriteOnly | QIODevice::Truncate));
        old.write("older copy");
        old.close();
        QFile::remove(dir + QStringLiteral("/geosite.dat"));
        QVERIFY(Init::loadSettings(this, {}));
        QCOMPARE(QFileInfo(dir + QStringLiteral("/geoip.dat")).size(), qint64(10));
        QVERIFY(QFileInfo(dir + QStringLiteral("/geosite.dat")).size() > 10);
    }

    void deviceIdentifierIsAskedUntilItIsKnown() {
        world.deviceIds.id = std::nullopt;
        world.deviceIds.asked = 0;
        QVERIFY(Init::loadSettings(this, {}));
        // An unknown identifier is stored as an empty string, which counts as not known, so the
        // next run asks again.
        QCOMPARE(Preferences::instance().getString(PrefKeys::DEVICE_ID),
                 std::optional<QString>(QString()));
        world.deviceIds.id = QStringLiteral("id-now-known");
        QVERIFY(Init::loadSettings(this, {}));
        QCOMPARE(world.deviceIds.asked, 2);
        QCOMPARE(Preferences::instance().getString(PrefKeys::DEVICE_ID),
                 std::optional<QString>(QStringLiteral("id-now-known")));
        QVERIFY(Init::loadSettings(this, {}));
        QCOMPARE(world.deviceIds.asked, 2);  // a known identifier is kept
    }

    void startUpResetsTheProxyRefreshesTheTokenAndThenChecksForUpdates() {
        service->createAccount(QStringLiteral("i@example.com"), QStringLiteral("secret1"),
                               4102444800LL);
        const QString token = service->issueToken(QStringLiteral("i@example.com"));
        Preferences::instance().setString(PrefKeys::API_USER_TOKEN, token);
        world.systemProxy.enabled = true;  // left pointing at our port by a run that died
        world.systemProxy.server = QStringLiteral("http://127.0.0.1:10809");
        QSize minimum;
        int updateChecks = 0;
        int checksWhenDone = -1;
        Init::Hooks hooks{[&](int w, int h) { minimum = QSize(w, h); },
                          [&](QObject*) { ++updateChecks; }};
        hooks.whenDone = [&] { checksWhenDone = updateChecks; };
        Init::initialize(this, hooks);
        QCOMPARE(minimum, QSize(800, 700));
        QVERIFY(!world.systemProxy.enabled);
        QCOMPARE(updateChecks, 1);
        QCOMPARE(checksWhenDone, 1);  // done comes last
        QTRY_VERIFY(Preferences::instance().getString(PrefKeys::API_USER_TOKEN) !=
                    std::optional<QString>(token));
        QVERIFY(!Preferences::instance().getString(PrefKeys::API_USER_TOKEN)->isEmpty());
    }

    // What shows on the screen (language, size) is applied at once; the rest waits for the
    // window's first frame and then runs in full.
    void stepsThatDrawNothingWaitForTheWindow() {
        world.systemInfo.tag = QStringLiteral("ko-KR");
        world.systemProxy.enabled = true;
        world.systemProxy.server = QStringLiteral("http://127.0.0.1:10809");
        QDir(coreDirectory()).removeRecursively();
        std::function<void()> held;
        QSize minimum;
        int updateChecks = 0;
        Init::Hooks hooks{[&](int w, int h) { minimum = QSize(w, h); },
                          [&](QObject*) { ++updateChecks; }};
        // Keeps the steps instead of running them, which lets the test look at the state before
        // the first frame. They use hooks that refer to local variables, so held() must run within
        // this function.
        hooks.whenShown = [&](std::function<void()> steps) { held = std::move(steps); };
        Init::initialize(this, hooks);
        QCOMPARE(minimum, QSize(800, 700));
        QCOMPARE(locale.value(), *CurrentLocale::forLanguageIndex(
                                     Init::languageIndexForTag(QStringLiteral("ko-KR"))));
        QVERIFY(held);
        QVERIFY(!QFile::exists(coreDirectory() + QStringLiteral("/zrp")));
        QVERIFY(world.systemProxy.enabled);
        QCOMPARE(updateChecks, 0);

        held();
        QVERIFY(QFile::exists(coreDirectory() + QStringLiteral("/zrp")));
        QVERIFY(!world.systemProxy.enabled);
        QCOMPARE(updateChecks, 1);
    }

    void aFailingStepEndsStartUpSilently() {
        // A core folder that cannot be created stops the run before the proxy and update steps.
        const QString blocked = coreDirectory();
        QDir(blocked).removeRecursively();
        QDir().mkpath(QFileInfo(blocked).absolutePath());
        QFile blocker(blocked);
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        world.systemProxy.enabled = true;
        int updateChecks = 0;
        bool done = false;
        Init::Hooks hooks{{}, [&](QObject*) { ++updateChecks; }};
        hooks.whenDone = [&] { done = true; };
        Init::initialize(this, hooks);
        QCOMPARE(updateChecks, 0);
        QVERIFY(!done);
        QVERIFY(world.systemProxy.enabled);
        QFile::remove(blocked);
    }
};

QTEST_GUILESS_MAIN(InitTest)
#include "test_init.moc"
