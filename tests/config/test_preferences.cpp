/*
 * Pins down how Preferences keeps typed values in a JSON file and how CachedJson keeps a list on
 * top of it. Before each test the file is deleted and opened anew, so a test starts from an empty
 * store and works through the one shared instance. Tests that need a certain file content write it
 * by hand and call openAt again to load it. CachedJson uses the same store, which lets the write
 * counter show whether a replacement really wrote.
 */
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include "config/pref_keys.h"
#include "config/preferences.h"

class PreferencesTest : public QObject {
    Q_OBJECT
  private:
    QTemporaryDir m_dir;
    // The conf folder is not there in a new temporary directory, so the code under test has to
    // create it. The corrupt-file test writes into it directly and relies on that.
    QString path() const { return m_dir.filePath(QStringLiteral("conf/preferences.json")); }

  private slots:
    void init() {
        // Removed before openAt, or the values of the previous test would be loaded again.
        QFile::remove(path());
        Preferences::openAt(path());
    }

    void absentKeysReadAsNothing() {
        auto& p = Preferences::instance();
        QVERIFY(!p.getString(PrefKeys::API_USER_TOKEN));
        QVERIFY(!p.getInt(PrefKeys::API_HOST_INDEX));
        QVERIFY(!p.contains(PrefKeys::SETTING_LANGUAGE));
    }

    void valuesSurviveReopenWithTheirTypes() {
        auto& p = Preferences::instance();
        p.setString(PrefKeys::API_USER_TOKEN, QStringLiteral("tok"));
        p.setInt(PrefKeys::API_USER_UID, 42);
        p.setInt(PrefKeys::API_USER_EXPIRED_AT, 4102444800LL);  // beyond 32 bits
        p.setString(PrefKeys::API_USER_EMAIL, QString());       // empty still counts as present
        Preferences::openAt(path());
        auto& q = Preferences::instance();
        QCOMPARE(q.getString(PrefKeys::API_USER_TOKEN),
                 std::optional<QString>(QStringLiteral("tok")));
        QCOMPARE(q.getInt(PrefKeys::API_USER_UID), std::optional<qint64>(42));
        QCOMPARE(q.getInt(PrefKeys::API_USER_EXPIRED_AT), std::optional<qint64>(4102444800LL));
        // A null and an empty QString compare equal, so this proves only that the key is present
        // with no text.
        QCOMPARE(q.getString(PrefKeys::API_USER_EMAIL), std::optional<QString>(QString()));
        q.remove(PrefKeys::API_USER_TOKEN);
        QVERIFY(!q.getString(PrefKeys::API_USER_TOKEN));
    }

    void fileAndFolderAreOwnerOnly() {
        Preferences::instance().setString(PrefKeys::API_USER_TOKEN, QStringLiteral("secret"));
        Preferences::instance().sync();
        // The mask keeps the user, group and other digits and drops the owner digit, which Qt
        // reports separately; what remains must be read and write for the user alone.
        QCOMPARE(QFileInfo(path()).permissions() & 0x0777, QFile::ReadUser | QFile::WriteUser);
        const auto dirPerms = QFileInfo(QFileInfo(path()).absolutePath()).permissions();
        QVERIFY(!(dirPerms & (QFile::ReadOther | QFile::ReadGroup | QFile::ExeOther)));
    }

    void wrongTypesAndCorruptFilesReadAsAbsent() {
        QFile f(path());
        QVERIFY(f.open(QIODevice::WriteOnly));
        // The keys are written out and must stay equal to the PrefKeys values, or the reads would
        // be absent for the wrong reason. The values fail in different ways: a number for a
        // string, a string for a number, a fraction, an array, and two numbers past qint64, whose
        // lowest value is about -9.22e18.
        f.write(R"({"pref_api_user_token": 5, "pref_api_user_uid": "7",
                   "pref_setting_language": 2.5, "pref_api_user_email": [1],
                   "pref_api_host_index": 1e300, "pref_api_user_expired_at": -9.3e18})");
        f.close();
        Preferences::openAt(path());
        auto& p = Preferences::instance();
        QVERIFY(!p.getString(PrefKeys::API_USER_TOKEN));
        QVERIFY(!p.getInt(PrefKeys::API_USER_UID));
        QVERIFY(!p.getInt(PrefKeys::SETTING_LANGUAGE));
        QVERIFY(!p.getString(PrefKeys::API_USER_EMAIL));
        QVERIFY(!p.getInt(PrefKeys::API_HOST_INDEX));  // outside the integer range
        QVERIFY(!p.getInt(PrefKeys::API_USER_EXPIRED_AT));

        // Whole numbers beyond qint64 read as absent; the sanitizer build catches a cast that
        // goes out of range on the way. The smallest qint64 itself still reads.
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        // 1.8e19 would fit 64 unsigned bits but not qint64, and 9223372036854775808 is 2^63, one
        // above the largest qint64. Its negative is exactly the smallest one and must be kept.
        f.write(R"({"pref_api_user_uid": 1.8e19, "pref_api_user_expired_at": -1e300,
                   "pref_api_host_index": 9223372036854775808, "pref_setting_language": -9223372036854775808})");
        f.close();
        Preferences::openAt(path());
        QVERIFY(!Preferences::instance().getInt(PrefKeys::API_USER_UID));
        QVERIFY(!Preferences::instance().getInt(PrefKeys::API_USER_EXPIRED_AT));
        QVERIFY(!Preferences::instance().getInt(PrefKeys::API_HOST_INDEX));
        QCOMPARE(Preferences::instance().getInt(PrefKeys::SETTING_LANGUAGE),
                 std::optional<qint64>(std::numeric_limits<qint64>::min()));

        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write("this is { not json");
        f.close();
        Preferences::openAt(path());
        QVERIFY(!Preferences::instance().getString(PrefKeys::API_USER_TOKEN));
        Preferences::instance().setInt(PrefKeys::SETTING_LANGUAGE, 1);  // and it is usable again
        QCOMPARE(Preferences::instance().getInt(PrefKeys::SETTING_LANGUAGE),
                 std::optional<qint64>(1));
    }

    void cachedListWritesOnlyWhenTheDigestChanges() {
        auto& p = Preferences::instance();
        CachedJson first(PrefKeys::API_USER_LINES);
        QVERIFY(!first.restore());
        QCOMPARE(first.digest(), QString());

        const QByteArray text = R"([{"lid":"a","name":"Tokyo"}])";
        QVERIFY(first.replaceIfChanged(text));
        // Lower-case hex MD5 of the text, computed outside the program (Python's hashlib).
        QCOMPARE(first.digest(), QStringLiteral("f09da1c8a91a9dd9c396b92e42c8bbac"));

        // A later screen restores the stored text and sees an unchanged answer: no write.
        CachedJson second(PrefKeys::API_USER_LINES);
        const auto doc = second.restore();
        QVERIFY(doc && doc->isArray());
        // The count is taken after the first write, so the equal text must leave it as it is and
        // the different one must raise it by exactly 1.
        const quint64 writes = p.writeCount();
        QVERIFY(!second.replaceIfChanged(text));
        QCOMPARE(p.writeCount(), writes);
        QVERIFY(second.replaceIfChanged(R"([])"));
        QCOMPARE(p.writeCount(), writes + 1);
        QCOMPARE(p.getString(PrefKeys::API_USER_LINES),
                 std::optional<QString>(QStringLiteral("[]")));
    }

    void cachedListWithCorruptStoredTextIsReplaced() {
        Preferences::instance().setString(PrefKeys::API_USER_DEVICES, QStringLiteral("[{broken"));
        CachedJson cache(PrefKeys::API_USER_DEVICES);
        QVERIFY(!cache.restore());
        // Stored text that does not parse must not count as a match, or the broken list would
        // never be replaced.
        QVERIFY(cache.replaceIfChanged("[]"));
    }
};

QTEST_GUILESS_MAIN(PreferencesTest)
#include "test_preferences.moc"
