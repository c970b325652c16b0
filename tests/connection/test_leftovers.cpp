/*
 * Checks that what a run changes on the machine is undone, by that run or by the next start. The
 * proxy tests put a state into the fake system proxy held by world, let ProxyBackup or a
 * CoreProcess act on it, and compare the fake afterwards. The process tests work with real child
 * processes and a pid file on disk. initTestCase() writes the scripts that play the core once,
 * while init() gives each test clean preferences and a new fake proxy.
 */
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QtTest>

#include "config/pref_keys.h"
#include "config/preferences.h"
#include "connection/core_pid_file.h"
#include "connection/core_process.h"
#include "connection/proxy_backup.h"
#include "support/fakes.h"

namespace {

// Handed to restore() and recoverAtStart() as the address by which our own setting is recognised.
// It must also equal what a core start writes in system proxy mode, because the connected-run rows
// expect it there.
const QString kOurs = QStringLiteral("http://127.0.0.1:10809");
const QString kCompany = QStringLiteral("http://proxy.corp.example:3128");

struct ProxyState {
    bool enabled;
    QString server;
};

}  // namespace

// Lets the struct travel through addColumn() and QFETCH. The macro specialises a template of Qt's,
// so it has to stand outside the anonymous namespace.
Q_DECLARE_METATYPE(ProxyState)

// What a run leaves behind for the next: the user's proxy settings and the core process.
class LeftoversTest : public QObject {
    Q_OBJECT
    TestWorld world{83};
    QTemporaryDir coreDir;

    // Writes the fake's fields directly, as a user or an earlier run would have left them. The
    // fake's result flag is not touched.
    void setProxy(const ProxyState& s) {
        world.systemProxy.enabled = s.enabled;
        world.systemProxy.server = s.server;
    }

  private slots:
    void initTestCase() {
        for (const char* name : {"zrp", "zrt"}) {
            QFile f(coreDir.filePath(QString::fromLatin1(name)));
            QVERIFY(f.open(QIODevice::WriteOnly));
            // cat returns only when standard input is closed, so the ready line comes after the
            // whole configuration has been handed over. exec keeps the shell's process id, so
            // ending that id ends the sleep too instead of orphaning it.
            f.write("#!/bin/sh\ncat > /dev/null\necho 'zrt: tunnel ready'\nexec sleep 600\n");
            f.close();
            QVERIFY(f.setPermissions(f.permissions() | QFile::ExeOwner));
        }
    }
    void init() {
        world.resetPreferences();
        // A new fake also resets result, so a test that stops halfway with a failing proxy does
        // not upset the next one.
        world.systemProxy = FakeSystemProxy();
    }

    // The rows fix one rule. A backup comes back when the proxy found is ours or is switched off;
    // one that is on with another address stays. Without a backup only our own address is acted
    // on, and just the switch is cleared: {true, kOurs} becomes {false, kOurs}.
    void startUpPutsBackOnlyWhatARunChanged_data() {
        QTest::addColumn<std::optional<ProxyState>>("backup");  // what a dead run saved
        QTest::addColumn<ProxyState>("found");
        QTest::addColumn<ProxyState>("expected");
        using B = std::optional<ProxyState>;
        QTest::newRow("nothing left, proxy off")
            << B() << ProxyState{false, {}} << ProxyState{false, {}};
        QTest::newRow("nothing left, the user's proxy stays")
            << B() << ProxyState{true, kCompany} << ProxyState{true, kCompany};
        QTest::newRow("ours left on without a backup is switched off")
            << B() << ProxyState{true, kOurs} << ProxyState{false, kOurs};
        QTest::newRow("backup of a company proxy comes back")
            << B(ProxyState{true, kCompany}) << ProxyState{true, kOurs}
            << ProxyState{true, kCompany};
        QTest::newRow("backup of no proxy comes back")
            << B(ProxyState{false, QString()}) << ProxyState{true, kOurs}
            << ProxyState{false, QString()};
        // Off with the company address still filled in is the state a tunnel run produces, as the
        // tunnel row of the connected-run test shows.
        QTest::newRow("a tunnel run's switch-off is undone")
            << B(ProxyState{true, kCompany}) << ProxyState{false, kCompany}
            << ProxyState{true, kCompany};
        QTest::newRow("a proxy the user set since wins over the backup")
            << B(ProxyState{false, QString()}) << ProxyState{true, kCompany}
            << ProxyState{true, kCompany};
    }
    void startUpPutsBackOnlyWhatARunChanged() {
        QFETCH(std::optional<ProxyState>, backup);
        QFETCH(ProxyState, found);
        QFETCH(ProxyState, expected);
        ProxyBackup files;
        // saveBeforeChange() reads the fake as it is now, so the old settings must be in place
        // before it and the found ones may only follow afterwards.
        if (backup) {
            setProxy(*backup);
            files.saveBeforeChange(world.systemProxy);
            QVERIFY(files.held());
        }
        setProxy(found);
        files.recoverAtStart(world.systemProxy, kOurs);
        QCOMPARE(world.systemProxy.enabled, expected.enabled);
        QCOMPARE(world.systemProxy.server, expected.server);
        // Holds for every row: a backup that lost to the user's newer proxy is dropped as well, so
        // it cannot return at a later start.
        QVERIFY(!files.held());
    }

    void aConnectedRunGivesTheUsersProxyBack_data() {
        QTest::addColumn<int>("interfaceMode");
        QTest::addColumn<ProxyState>("before");
        QTest::addColumn<ProxyState>("during");
        QTest::newRow("system proxy over a company proxy")
            << 1 << ProxyState{true, kCompany} << ProxyState{true, kOurs};
        QTest::newRow("system proxy over none")
            << 1 << ProxyState{false, {}} << ProxyState{true, kOurs};
        QTest::newRow("tunnel over a company proxy")
            << 0 << ProxyState{true, kCompany} << ProxyState{false, kCompany};
    }
    void aConnectedRunGivesTheUsersProxyBack() {
        QFETCH(int, interfaceMode);
        QFETCH(ProxyState, before);
        QFETCH(ProxyState, during);
        Preferences::instance().setInt(PrefKeys::SETTING_INTERFACE_MODE, interfaceMode);
        setProxy(before);
        CoreProcess core;
        core.setCoreDirectory(coreDir.path());
        QSignalSpy started(&core, &CoreProcess::started);
        // After round 0 the fake shows `during`. Were that saved in round 1, the backup would hold
        // it and the final comparison with `before` would fail.
        for (int round = 0; round < 2; ++round) {  // a second connect must not save ours
            if (round > 0) {
                core.stop();  // a reconnect: the core ends, the proxy stays ours
                QTRY_VERIFY(!core.isRunning());
            }
            QVERIFY(core.start(QStringLiteral("{}")));
            QTRY_COMPARE(started.count(), round + 1);
            QCOMPARE(world.systemProxy.enabled, during.enabled);
            QCOMPARE(world.systemProxy.server, during.server);
        }
        QVERIFY(core.proxyChangeOutstanding());
        core.stop();
        QVERIFY(core.restoreSystemProxy());
        QCOMPARE(world.systemProxy.enabled, before.enabled);
        QCOMPARE(world.systemProxy.server, before.server);
        QVERIFY(!core.proxyChangeOutstanding());
        // The last stop() was not waited for as the one in the loop is, so the core may still be
        // running here.
        core.terminateNow();
    }

    void aFailedRestoreIsKeptForTheNextStart() {
        setProxy({true, kCompany});
        ProxyBackup files;
        files.saveBeforeChange(world.systemProxy);
        setProxy({true, kOurs});
        // Makes the restore fail, which must leave the backup held; with result true again,
        // recoverAtStart() can still bring the company proxy back from it.
        world.systemProxy.result = false;
        QVERIFY(!files.restore(world.systemProxy, kOurs));
        QVERIFY(files.held());
        world.systemProxy.result = true;
        files.recoverAtStart(world.systemProxy, kOurs);
        QCOMPARE(world.systemProxy.server, kCompany);
        QVERIFY(world.systemProxy.enabled);
    }

    void aLeftoverCoreIsEndedButAReusedIdIsNot() {
        const QString pidFile = QDir(coreDir.path()).filePath(QStringLiteral("core.pid"));
        QProcess leftover;
        leftover.start(QStringLiteral("sleep"), {QStringLiteral("6084")});
        QVERIFY(leftover.waitForStarted());
        CorePidFile::record(leftover.processId(), pidFile);
        QVERIFY(QFile::exists(pidFile));
        QVERIFY(CorePidFile::endLeftover(pidFile, 1000));
        QVERIFY(leftover.waitForFinished(2000));
        QVERIFY(!QFile::exists(pidFile));

        // Our own id with another start time: a process that only shares the number.
        const qint64 self = QCoreApplication::applicationPid();
        const QString identity = CorePidFile::identityOf(self);
        QVERIFY(!identity.isEmpty());
        QFile f(pidFile);
        QVERIFY(f.open(QIODevice::WriteOnly));
        // Rebuilds the record with a false start time: section(' ', 1) drops the identity's first
        // field and keeps the rest, and 1 takes its place. An endLeftover() that went by the
        // number alone would end this test program. The stale record is still removed, although
        // nothing was ended.
        f.write(QByteArray::number(self) + " 1 " + identity.section(' ', 1).toLatin1() + "\n");
        f.close();
        QVERIFY(!CorePidFile::endLeftover(pidFile, 1000));
        QVERIFY(!QFile::exists(pidFile));
    }

    void theRunningCoreIsRecordedAndForgotten() {
        Preferences::instance().setInt(PrefKeys::SETTING_INTERFACE_MODE, 1);
        CoreProcess core;
        core.setCoreDirectory(coreDir.path());
        QSignalSpy started(&core, &CoreProcess::started);
        QVERIFY(core.start(QStringLiteral("{}")));
        QTRY_COMPARE(started.count(), 1);
        QFile pid(CorePidFile::defaultPath());
        QVERIFY(pid.open(QIODevice::ReadOnly));
        // The id is the first field of the record, ahead of the identity.
        const qint64 recorded = pid.readAll().split(' ').value(0).toLongLong();
        pid.close();
        QVERIFY(!CorePidFile::identityOf(recorded).isEmpty());
        core.terminateNow();
        // Checked without waiting: the record has to be gone by the time terminateNow() returns.
        QVERIFY(!QFile::exists(CorePidFile::defaultPath()));
    }
};

QTEST_GUILESS_MAIN(LeftoversTest)
#include "test_leftovers.moc"
