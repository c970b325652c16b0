/*
 * Runs CoreProcess against shell scripts named zrp and zrt and checks what it hands them, which
 * signals it emits, how it switches the system proxy and how it ends them; the last test covers
 * installCoreFiles. Before each test init() rebuilds the core folder, forgets the interface mode
 * and registers a fresh RecordingProxy, which cleanup() takes out again. start() only begins a
 * launch and its outcome arrives through the event loop, so the tests attach their spies first and
 * then wait. The scripts leave their arguments and input beside themselves, to be read once a
 * later signal proves them written.
 */
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include "config/pref_keys.h"
#include "config/preferences.h"
#include "connection/core_files.h"
#include "connection/core_pid_file.h"
#include "connection/core_process.h"
#include "platform/platform.h"
#include "support/log_capture.h"

namespace {

// Records every call in order; answers as told.
class RecordingProxy final : public SystemProxy {
  public:
    // Queries are recorded as well as changes, so the expected lists also fix the moment at which
    // the old state is read.
    bool isEnabled() override {
        calls << QStringLiteral("isEnabled");
        return enabled;
    }
    // The state follows the request only when the call is answered with success; a refused switch
    // leaves `enabled` as it was.
    bool setEnabled(bool on) override {
        calls << QStringLiteral("setEnabled(%1)").arg(on ? "true" : "false");
        if (answer) enabled = on;
        return answer;
    }
    bool setServer(const QString& address) override {
        calls << QStringLiteral("setServer(%1)").arg(address);
        return answer;
    }
    QStringList calls;
    bool enabled = false;
    // Returned by both setters. False plays a system that refuses the change.
    bool answer = true;
};

// Stands in for a core: keeps its arguments and its whole standard input, says something on
// stderr, prints an access line in two pieces and the tunnel core's ready line on stdout, then
// either stays up (when
// "<name>.stay" exists) or ends with status 3.
const char* kFakeCore = R"(#!/bin/sh
printf '%s\n' "$@" > "$0.args"
cat > "$0.stdin"
echo "fake core is up" >&2
printf '2026/12/15 10:00:00 127.0.0.1:39644 accep'
sleep 0.1
printf 'ted tcp:visited.example:443 [proxy]\nfake core serves\n'
echo "zrt: tunnel ready"
if [ -e "$0.stay" ]; then exec sleep 60; fi
exit 3
)";

// Absent and empty files look the same here, so a test must first wait for a signal that follows
// the script's writing.
QByteArray readAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Opening for writing truncates, so a test can replace a script that init() installed. The parent
// folder has to exist already.
void writeFile(const QString& path, const QByteArray& bytes, bool executable = false) {
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(bytes);
    f.close();
    if (executable) QVERIFY(f.setPermissions(f.permissions() | QFile::ExeOwner));
}

}  // namespace

class TestCoreProcess : public QObject {
    Q_OBJECT

  private slots:
    // Qt Test runs this before each test function and each data row.
    void init() {
        QVERIFY(m_dir.isValid());
        Preferences::openAt(m_dir.filePath(QStringLiteral("prefs.ini")));
        // The preferences file outlives a single test, so a mode stored by the previous one has to
        // be removed for "absent" to be true.
        Preferences::instance().remove(PrefKeys::SETTING_INTERFACE_MODE);
        m_core = m_dir.filePath(QStringLiteral("core"));
        // Also clears the ".stay", ".args" and ".stdin" files and any script that a test replaced.
        QDir(m_core).removeRecursively();
        QVERIFY(QDir().mkpath(m_core));
        for (const char* name : {"zrp", "zrt"})
            writeFile(m_core + QLatin1Char('/') + name, kFakeCore, true);
        // Back to no recorded calls, proxy off and setters that succeed.
        m_proxy = RecordingProxy();
        // Platform is given a plain pointer to a member of this object, so cleanup() replaces it
        // before the object can go away.
        Platform::setSystemProxy(&m_proxy);
    }
    void cleanup() { Platform::setSystemProxy(nullptr); }

    void startRunsTheCoreForTheInterfaceMode_data() {
        QTest::addColumn<QVariant>("mode");  // invalid: key absent
        QTest::addColumn<bool>("otherProxyOn");
        QTest::addColumn<QString>("executable");
        QTest::addColumn<QStringList>("proxyCalls");
        const QString set = QStringLiteral("setServer(http://127.0.0.1:10809)");
        QTest::newRow("absent -> system proxy")
            << QVariant() << false << "zrp" << QStringList{"isEnabled", set, "setEnabled(true)"};
        // A proxy that is already on is switched off before the address changes, then on again
        // with the new one. With the proxy off, as in the row above, that extra call must not
        // appear.
        QTest::newRow("1 -> system proxy, old proxy off first")
            << QVariant(1) << true << "zrp"
            << QStringList{"isEnabled", "setEnabled(false)", set, "setEnabled(true)"};
        // In tunnel mode a proxy left on is still switched off, but no address is set and nothing
        // is switched on.
        QTest::newRow("0 -> tunnel, proxy stays off")
            << QVariant(0) << true << "zrt" << QStringList{"isEnabled", "setEnabled(false)"};
        QTest::newRow("0 -> tunnel, nothing to switch")
            << QVariant(0) << false << "zrt" << QStringList{"isEnabled"};
    }
    void startRunsTheCoreForTheInterfaceMode() {
        QFETCH(QVariant, mode);
        QFETCH(bool, otherProxyOn);
        QFETCH(QString, executable);
        QFETCH(QStringList, proxyCalls);
        // An invalid QVariant leaves the key absent, which is a different case from a stored 1
        // even though both select the proxy core.
        if (mode.isValid())
            Preferences::instance().setInt(PrefKeys::SETTING_INTERFACE_MODE, mode.toInt());
        m_proxy.enabled = otherProxyOn;

        CoreProcess core;
        core.setCoreDirectory(m_core);
        QSignalSpy started(&core, &CoreProcess::started);
        QSignalSpy failed(&core, &CoreProcess::failedToStart);
        QSignalSpy exited(&core, &CoreProcess::exited);
        // Read while the core runs: the fake one ends by itself soon after.
        TrafficEndpoint endpoint;
        connect(&core, &CoreProcess::started, this, [&] { endpoint = core.trafficEndpoint(); });
        // The "ü" checks that the text reaches the core as UTF-8, and the array gives the proxy
        // case a nested value to compare.
        const QString config =
            QStringLiteral("{\"outbounds\":[{\"protocol\":\"freedom\"}],\"note\":\"ü\"}");
        QVERIFY(core.start(config));
        QCOMPARE(started.count(), 0);  // reported later, on the event loop
        QTRY_COMPARE(started.count(), 1);
        QCOMPARE(failed.count(), 0);
        // Only our Linux tunnel engine says when traffic flows.
        QCOMPARE(started.first().first().toBool(), executable == QLatin1String("zrt"));
        QCOMPARE(m_proxy.calls, proxyCalls);

        // The fake core ends by itself after end of input: that both proves the input was closed
        // and is what the controller must hear about.
        QTRY_COMPARE(exited.count(), 1);
        QCOMPARE(exited.first().first().toInt(), 3);
        QVERIFY(!core.isRunning());
        const QString bin = m_core + QLatin1Char('/') + executable;
        // Read after the exit, so the script has finished writing. The newline after the closing
        // brace is added by the start: the string passed in has none.
        const QByteArray handed = readAll(bin + QStringLiteral(".stdin"));
        QVERIFY(handed.endsWith("}\n"));
        if (executable == QLatin1String("zrt")) {
            // The engine counts for itself; its configuration goes as it came.
            QCOMPARE(handed, config.toUtf8() + '\n');
            QCOMPARE(endpoint.kind, TrafficEndpoint::CountersFile);
            QCOMPARE(endpoint.path, m_core + QStringLiteral("/tun-counters"));
        } else {
            // The proxy core's gains its statistics API; what the service sent stays.
            const QJsonObject given = QJsonDocument::fromJson(handed).object();
            const QJsonObject sent = QJsonDocument::fromJson(config.toUtf8()).object();
            QCOMPARE(given.value("outbounds"), sent.value("outbounds"));
            QCOMPARE(given.value("note"), sent.value("note"));
            QCOMPARE(endpoint.kind, TrafficEndpoint::V2rayApi);
            // The configuration sent has no inbounds, so the first one here was added. Its port
            // has to equal the endpoint's, or the statistics would be asked for where nobody
            // listens.
            QCOMPARE(given["inbounds"][0]["port"].toInt(), int(endpoint.port));
        }
        QCOMPARE(core.trafficEndpoint(), TrafficEndpoint());  // gone with the core
        // One argument per line, as the script prints them: the proxy core gets a single "run",
        // the tunnel core its folder as well and "stdin" after -c.
        const QByteArray args = executable == QLatin1String("zrp")
                                    ? QByteArray("run\n")
                                    : ("-D\n" + m_core.toUtf8() + "\nrun\n-c\nstdin\n");
        QCOMPARE(readAll(bin + QStringLiteral(".args")), args);
    }

    // Whether that ends the connect, and with which message, is the controller's to say; here
    // the end is reported with its status and the ready line never.
    void tunnelCoreEndingBeforeItIsUpReportsItsExitStatus_data() {
        // Two different codes show that the status is passed through and not replaced by a fixed
        // value.
        QTest::addColumn<int>("code");
        QTest::newRow("missing right") << 3;
        QTest::newRow("device in use") << 4;
    }
    void tunnelCoreEndingBeforeItIsUpReportsItsExitStatus() {
        QFETCH(int, code);
        // Reads its input to the end, complains on stderr and exits without printing the ready
        // line.
        writeFile(m_core + QStringLiteral("/zrt"),
                  QStringLiteral("#!/bin/sh\ncat >/dev/null\necho 'zrt: no' >&2\nexit %1\n")
                      .arg(code)
                      .toUtf8(),
                  true);
        Preferences::instance().setInt(PrefKeys::SETTING_INTERFACE_MODE, 0);
        CoreProcess core;
        core.setCoreDirectory(m_core);
        QSignalSpy started(&core, &CoreProcess::started);
        QSignalSpy ready(&core, &CoreProcess::ready);
        QSignalSpy exited(&core, &CoreProcess::exited);
        QVERIFY(core.start(QStringLiteral("{}")));
        QTRY_COMPARE(exited.count(), 1);
        QCOMPARE(exited.first().first().toInt(), code);
        // The process did launch, so started is emitted although the core never became usable. Its
        // true argument announces that a ready line is to be waited for, and here that line never
        // comes.
        QCOMPARE(started.count(), 1);
        QCOMPARE(started.first().first().toBool(), true);
        QCOMPARE(ready.count(), 0);
        QVERIFY(!core.isRunning());
    }

    // The ready line is announced, and a second start is refused while that core runs.
    void readyLineIsAnnouncedAndOneCoreRunsAtATime() {
        // With this file present the script turns into a 60-second sleep after its ready line, so
        // the first core is still up when the second start is tried.
        writeFile(m_core + QStringLiteral("/zrt.stay"), "");
        Preferences::instance().setInt(PrefKeys::SETTING_INTERFACE_MODE, 0);
        CoreProcess core;
        core.setCoreDirectory(m_core);
        QSignalSpy ready(&core, &CoreProcess::ready);
        QSignalSpy exited(&core, &CoreProcess::exited);
        // Not JSON, which is fine for the tunnel core because its input is passed on unchanged.
        QVERIFY(core.start(QStringLiteral("first")));
        QTRY_COMPARE(ready.count(), 1);
        // Drops the first start's calls, so anything recorded from here on would belong to the
        // second.
        m_proxy.calls.clear();
        QVERIFY(!core.start(QStringLiteral("second")));
        QVERIFY(m_proxy.calls.isEmpty());  // refused before touching anything
        // Gives a wrongly queued second launch the chance to show itself before the input file is
        // read.
        QCoreApplication::processEvents();
        QCOMPARE(readAll(m_core + QStringLiteral("/zrt.stdin")), QByteArray("first\n"));
        core.stop();
        QTRY_COMPARE(exited.count(), 1);
        QVERIFY(!core.isRunning());
    }

    // The script sends its access line in two pieces, 0.1 seconds apart: the first holds the
    // client address and breaks off at "accep", the second begins with "ted" and holds the visited
    // host. Judging each piece alone would miss the word "accepted", so the output has to be
    // joined into lines before it is filtered.
    void accessLinesNeverReachTheLog() {
        LogCapture capture;
        CoreProcess core;
        core.setCoreDirectory(m_core);
        QSignalSpy exited(&core, &CoreProcess::exited);
        QVERIFY(core.start(QStringLiteral("{}")));
        QTRY_COMPARE(exited.count(), 1);
        const QString log = capture.text();
        // Ordinary lines from stdout and stderr must be present. Otherwise the two absences below
        // would also hold for a log that captured nothing.
        QVERIFY2(log.contains(QLatin1String("fake core serves")), qPrintable(log));
        QVERIFY(log.contains(QLatin1String("fake core is up")));
        QVERIFY2(!log.contains(QLatin1String("visited.example")), qPrintable(log));
        QVERIFY(!log.contains(QLatin1String("127.0.0.1:39644")));
    }

    // No mode is stored, so the proxy core is the one wanted, and its file is removed. start()
    // still returns true; failedToStart brings the reason later, and neither started nor exited
    // may follow.
    void missingExecutableFailsAndStopStillClearsTheProxy() {
        QFile::remove(m_core + QStringLiteral("/zrp"));
        CoreProcess core;
        core.setCoreDirectory(m_core);
        QSignalSpy started(&core, &CoreProcess::started);
        QSignalSpy failed(&core, &CoreProcess::failedToStart);
        QSignalSpy exited(&core, &CoreProcess::exited);
        QVERIFY(core.start(QStringLiteral("{}")));
        QTRY_COMPARE(failed.count(), 1);
        QVERIFY(!failed.first().first().toString().isEmpty());
        QVERIFY(!core.isRunning());
        QCOMPARE(started.count() + exited.count(), 0);
        QVERIFY(m_proxy.enabled);  // switched on before the start failed...

        core.stop();
        QVERIFY(core.restoreSystemProxy());
        QVERIFY(!m_proxy.enabled);  // ...and the failure path's stop switches it off again
    }

    void stopWithoutCoreYieldsTheProxyResult_data() {
        QTest::addColumn<bool>("answer");
        QTest::newRow("proxy switched off") << true;
        QTest::newRow("proxy switch failed") << false;
    }
    // No core is started and no core directory is set: stop() has to cope with having nothing to
    // end.
    void stopWithoutCoreYieldsTheProxyResult() {
        QFETCH(bool, answer);
        m_proxy.answer = answer;
        CoreProcess core;
        QSignalSpy exited(&core, &CoreProcess::exited);
        core.stop();
        QCOMPARE(core.restoreSystemProxy(), answer);
        // stop() and restoreSystemProxy() together make exactly one switch-off call, without first
        // asking whether the proxy is on, and a refused switch is not tried again.
        QCOMPARE(m_proxy.calls, QStringList{QStringLiteral("setEnabled(false)")});
        QCoreApplication::processEvents();
        QCOMPARE(exited.count(), 0);
    }

    // A stopped core's end is reported like any other: telling the two apart is the
    // controller's (by attempt). A core that ignores the request is killed after a grace.
    void stopEndsTheCoreAndItsEndIsReported_data() {
        QTest::addColumn<bool>("ignoresTerminate");
        QTest::newRow("ends on request") << false;
        QTest::newRow("ignores the request") << true;
    }
    void stopEndsTheCoreAndItsEndIsReported() {
        QFETCH(bool, ignoresTerminate);
        // The first script ignores TERM, and the short sleeps it starts inherit that, so only a
        // kill ends it. The second becomes `sleep` through exec, so the signal reaches the
        // sleeping process directly.
        writeFile(m_core + QStringLiteral("/zrp"),
                  ignoresTerminate ? "#!/bin/sh\ntrap '' TERM\ncat >/dev/null\n"
                                     "while :; do sleep 0.05; done\n"
                                   : "#!/bin/sh\ncat >/dev/null\nexec sleep 60\n",
                  true);
        CoreProcess core;
        core.setCoreDirectory(m_core);
        QSignalSpy started(&core, &CoreProcess::started);
        QSignalSpy exited(&core, &CoreProcess::exited);
        QVERIFY(core.start(QStringLiteral("x")));
        QTRY_COMPARE(started.count(), 1);
        const qint64 pid = core.processId();
        QVERIFY(pid > 0);
        core.stop();
        QVERIFY(core.isRunning());  // not awaited
        // Longer than the macro's default wait, to leave room for the grace period before the
        // kill.
        QTRY_COMPARE_WITH_TIMEOUT(exited.count(), 1, 10000);
        // Both rows expect -1, so a core that ended on request and one that was killed cannot be
        // told apart by status.
        QCOMPARE(exited.first().first().toInt(), -1);  // ended by a signal
        QVERIFY(!core.isRunning());
        QCOMPARE(core.processId(), 0);
        // The pid file must go together with the core, or it would go on naming a process that has
        // ended.
        QVERIFY(!QFile::exists(CorePidFile::defaultPath()));
    }

    // The blocking counterpart of stop(). The checks after it are plain comparisons without
    // waiting, so the process must be gone and exited already emitted when the call returns.
    void terminateNowEndsTheCoreBeforeReturning() {
        // Keeps the script from ending by itself with status 3, so the end seen below comes from
        // the call.
        writeFile(m_core + QStringLiteral("/zrp.stay"), "");
        CoreProcess core;
        core.setCoreDirectory(m_core);
        QSignalSpy started(&core, &CoreProcess::started);
        QSignalSpy exited(&core, &CoreProcess::exited);
        QVERIFY(core.start(QStringLiteral("x")));
        QTRY_COMPARE(started.count(), 1);
        core.terminateNow();
        QVERIFY(!core.isRunning());
        QCOMPARE(exited.count(), 1);
    }

    void installCopiesOnceAndReplacesOnlyChangedCores() {
        const QString assets = m_dir.filePath(QStringLiteral("assets"));
        const QString target = m_dir.filePath(QStringLiteral("support/core"));
        // The target starts out absent, so the first install has to create the folder itself.
        QDir(target).removeRecursively();
        QVERIFY(QDir().mkpath(assets + QStringLiteral("/linux")));
        // Each data file contains its own name, so a mixed-up copy or a later replacement can be
        // recognised.
        for (const QString& name : CoreFiles::dataFiles())
            writeFile(assets + QLatin1Char('/') + name, name.toUtf8());
        for (const QString& name : CoreFiles::executables()) {
            // Written without the execute bit; the installed copies must gain it.
            writeFile(assets + QStringLiteral("/linux/") + name, "#!/bin/sh\n");
        }

        QString error;
        QVERIFY2(installCoreFiles(&error, assets, target), qPrintable(error));
        for (const QString& name : CoreFiles::dataFiles()) {
            QCOMPARE(readAll(target + QLatin1Char('/') + name), name.toUtf8());
            QVERIFY(!(QFile::permissions(target + QLatin1Char('/') + name) & QFile::ExeOwner));
        }
        for (const QString& name : CoreFiles::executables()) {
            QVERIFY(QFileInfo(target + QLatin1Char('/') + name).isExecutable());
        }

        // Newer packaged files do not replace present ones; a present executable keeps its mode.
        writeFile(assets + QStringLiteral("/geosite.dat"), "newer");
        // The cleared execute bit serves as a marker: a fresh copy would set it again, so finding
        // it still cleared proves that zrt was left alone.
        QVERIFY(QFile::setPermissions(target + QStringLiteral("/zrt"),
                                      QFile::ReadOwner | QFile::WriteOwner));
        QVERIFY(QFile::remove(target + QStringLiteral("/geoip.db")));
        QVERIFY(installCoreFiles(&error, assets, target));
        QCOMPARE(readAll(target + QStringLiteral("/geosite.dat")), QByteArray("geosite.dat"));
        QVERIFY(!QFileInfo(target + QStringLiteral("/zrt")).isExecutable());
        QCOMPARE(readAll(target + QStringLiteral("/geoip.db")),
                 QByteArray("geoip.db"));  // copied again

        // A fixed core replaces the one an older version installed.
        writeFile(assets + QStringLiteral("/linux/zrp"), "#!/bin/sh\nexit 0\n");
        QVERIFY(installCoreFiles(&error, assets, target));
        QCOMPARE(readAll(target + QStringLiteral("/zrp")), QByteArray("#!/bin/sh\nexit 0\n"));
        QVERIFY(QFileInfo(target + QStringLiteral("/zrp")).isExecutable());
        QVERIFY(!QFileInfo(target + QStringLiteral("/zrt")).isExecutable());  // unchanged

        // A missing asset fails, names the file, and stops there.
        QDir(target).removeRecursively();
        QVERIFY(QFile::remove(assets + QStringLiteral("/geoip.db")));
        // Makes sure that the file name found in the message comes from this call.
        error.clear();
        QVERIFY(!installCoreFiles(&error, assets, target));
        QVERIFY2(error.contains(QStringLiteral("geoip.db")), qPrintable(error));
        // geosite.dat is copied before geoip.db and stays, so a failed install is not rolled back.
        // The executables come after the data files, which is why zrp is absent.
        QVERIFY(QFile::exists(target + QStringLiteral("/geosite.dat")));
        QVERIFY(!QFile::exists(target + QStringLiteral("/zrp")));
    }

  private:
    // One directory for the whole run, so whatever a test leaves outside the core folder is still
    // there for the next one.
    QTemporaryDir m_dir;
    QString m_core;
    RecordingProxy m_proxy;
};

QTEST_GUILESS_MAIN(TestCoreProcess)
#include "test_core_process.moc"
