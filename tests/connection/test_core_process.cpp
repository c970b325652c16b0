/*
 * Exercises the life of a core run by CoreProcess: start, failed start, replacement, stop and
 * immediate end, plus the copying of core files. A shell script takes the place of the core and
 * leaves its arguments and input in files beside itself, and a recording proxy notes the system
 * proxy calls, so a test can check both what ran and in which order. CoreProcess answers through
 * callbacks and signals on the event loop, so the tests poll with the QTRY macros. init rebuilds
 * the folder, the preference and the proxy before each test, and cleanup unregisters the proxy.
 */
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include "config/pref_keys.h"
#include "config/preferences.h"
#include "connection/core_files.h"
#include "connection/core_process.h"
#include "connection/tunnel_texts.h"
#include "platform/platform.h"
#include "support/log_capture.h"

namespace {

// Records every call in order; answers as told.
class RecordingProxy final : public SystemProxy {
  public:
    bool isEnabled() override {
        calls << QStringLiteral("isEnabled");
        return enabled;
    }
    bool setEnabled(bool on) override {
        calls << QStringLiteral("setEnabled(%1)").arg(on ? "true" : "false");
        // With answer false the switch is refused and enabled keeps its value.
        if (answer) enabled = on;
        return answer;
    }
    bool setServer(const QString& address) override {
        calls << QStringLiteral("setServer(%1)").arg(address);
        return answer;
    }
    QStringList calls;
    bool enabled = false;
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

// A missing file reads as empty, so polling can begin before the script has made it.
QByteArray readAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void writeFile(const QString& path, const QByteArray& bytes, bool executable = false) {
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(bytes);
    f.close();
    if (executable) QVERIFY(f.setPermissions(f.permissions() | QFile::ExeOwner));
}

// called tells an outstanding callback from a failed start, which ok alone could not.
struct StartResult {
    bool called = false;
    bool ok = false;
    QString error;
};

}  // namespace

class TestCoreProcess : public QObject {
    Q_OBJECT

  private slots:
    // Runs before each test and data row. They share the temporary folder, so the stored interface
    // mode and the old core folder, with its .args, .stdin and .stay files, are cleared away here.
    void init() {
        QVERIFY(m_dir.isValid());
        Preferences::openAt(m_dir.filePath(QStringLiteral("prefs.ini")));
        Preferences::instance().remove(PrefKeys::SETTING_INTERFACE_MODE);
        m_core = m_dir.filePath(QStringLiteral("core"));
        QDir(m_core).removeRecursively();
        QVERIFY(QDir().mkpath(m_core));
        // Both cores are the same script. It names its output after its own path, so zrp.args or
        // zrt.args shows which one ran.
        for (const char* name : {"zrp", "zrt"})
            writeFile(m_core + QLatin1Char('/') + name, kFakeCore, true);
        // Assigning a new object empties calls and restores the defaults without changing the
        // address that is registered next.
        m_proxy = RecordingProxy();
        Platform::setSystemProxy(&m_proxy);
    }
    // Runs also after a failed test, so the platform does not keep a pointer to this object's
    // member.
    void cleanup() { Platform::setSystemProxy(nullptr); }

    void startRunsTheCoreForTheInterfaceMode_data() {
        QTest::addColumn<QVariant>("mode");  // invalid: key absent
        QTest::addColumn<bool>("otherProxyOn");
        QTest::addColumn<QString>("executable");
        QTest::addColumn<QStringList>("proxyCalls");
        const QString set = QStringLiteral("setServer(http://127.0.0.1:10809)");
        QTest::newRow("absent -> system proxy")
            << QVariant() << false << "zrp" << QStringList{"isEnabled", set, "setEnabled(true)"};
        // isEnabled answers true here, so one more call than in the row above switches the old
        // proxy off before the new address is set.
        QTest::newRow("1 -> system proxy, old proxy off first")
            << QVariant(1) << true << "zrp"
            << QStringList{"isEnabled", "setEnabled(false)", set, "setEnabled(true)"};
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
        if (mode.isValid())
            Preferences::instance().setInt(PrefKeys::SETTING_INTERFACE_MODE, mode.toInt());
        m_proxy.enabled = otherProxyOn;

        CoreProcess core;
        core.setCoreDirectory(m_core);
        QSignalSpy exited(&core, &CoreProcess::coreExited);
        StartResult r;
        // The ü takes two bytes in UTF-8, so a wrong encoding on the way to the core would show in
        // the .stdin file.
        const QString config =
            QStringLiteral("{\"outbounds\":[{\"protocol\":\"freedom\"}],\"note\":\"ü\"}");
        core.startProxy(config, [&](bool ok, const QString& error) { r = {true, ok, error}; });
        QVERIFY(!r.called);  // completes later, on the event loop
        QTRY_VERIFY(r.called);
        QVERIFY2(r.ok, qPrintable(r.error));
        QCOMPARE(m_proxy.calls, proxyCalls);

        // The fake core ends by itself after end of input: that both proves the input was closed
        // and is what the controller must hear about.
        QTRY_COMPARE(exited.count(), 1);
        QCOMPARE(exited.first().first().toInt(), 3);
        const QString bin = m_core + QLatin1Char('/') + executable;
        QCOMPARE(readAll(bin + QStringLiteral(".stdin")), config.toUtf8() + '\n');
        const QByteArray args = executable == QLatin1String("zrp")
                                    ? QByteArray("run\n")
                                    : ("-D\n" + m_core.toUtf8() + "\nrun\n-c\nstdin\n");
        QCOMPARE(readAll(bin + QStringLiteral(".args")), args);
    }

    void tunnelCoreEndingBeforeItIsUpFailsTheStartWithAMessage_data() {
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("message");
        // The code zrt exits with picks the message: 3 stands for a missing right, while 4 gives
        // the general text that it could not start.
        QTest::newRow("missing right") << 3 << TunnelTexts::missingRight();
        QTest::newRow("device in use") << 4 << TunnelTexts::couldNotStart();
    }
    void tunnelCoreEndingBeforeItIsUpFailsTheStartWithAMessage() {
        QFETCH(int, code);
        QFETCH(QString, message);
        // This script reads its input, writes no ready line and ends with the row's code. The
        // missing ready line is what makes this a failed start and not a later exit.
        writeFile(m_core + QStringLiteral("/zrt"),
                  QStringLiteral("#!/bin/sh\ncat >/dev/null\necho 'zrt: no' >&2\nexit %1\n")
                      .arg(code)
                      .toUtf8(),
                  true);
        Preferences::instance().setInt(PrefKeys::SETTING_INTERFACE_MODE, 0);
        CoreProcess core;
        core.setCoreDirectory(m_core);
        QSignalSpy failed(&core, &CoreProcess::coreFailed);
        QSignalSpy exited(&core, &CoreProcess::coreExited);
        StartResult r;
        core.startProxy(QStringLiteral("{}"), [&](bool ok, const QString& error) {
            r = {true, ok, error};
        });
        QTRY_VERIFY(r.called);
        QVERIFY(!r.ok);
        QCOMPARE(failed.count(), 1);
        QCOMPARE(failed.first().first().toString(), message);
        QCOMPARE(exited.count(), 0);  // the failed start speaks for it
        QVERIFY(!core.isRunning());
    }

    void accessLinesNeverReachTheLog() {
        // Capture must begin before the core starts, or early lines would be missed and the
        // absence checked below would prove less.
        LogCapture capture;
        CoreProcess core;
        core.setCoreDirectory(m_core);
        QSignalSpy exited(&core, &CoreProcess::coreExited);
        core.startProxy(QStringLiteral("{}"), [](bool, const QString&) {});
        // The exit comes after the script's last line, so the output has been produced by now,
        // including the access line that arrives as "accep" and, 0.1 seconds later, "ted". The two
        // pieces have to be joined before the line can be recognised and dropped.
        QTRY_COMPARE(exited.count(), 1);
        const QString log = capture.text();
        QVERIFY2(log.contains(QLatin1String("fake core serves")), qPrintable(log));
        QVERIFY(log.contains(QLatin1String("fake core is up")));
        QVERIFY2(!log.contains(QLatin1String("visited.example")), qPrintable(log));
        // The client address sits in the first piece, so that half must be held back until the
        // line is whole.
        QVERIFY(!log.contains(QLatin1String("127.0.0.1:39644")));
    }

    void missingExecutableFailsAndStopStillClearsTheProxy() {
        QFile::remove(m_core + QStringLiteral("/zrp"));
        CoreProcess core;
        core.setCoreDirectory(m_core);
        StartResult r;
        core.startProxy(QStringLiteral("{}"), [&](bool ok, const QString& error) {
            r = {true, ok, error};
        });
        QTRY_VERIFY(r.called);
        QVERIFY(!r.ok);
        QVERIFY(!r.error.isEmpty());
        QVERIFY(m_proxy.enabled);  // switched on before the start failed...

        bool stopped = false, result = false;
        core.stopProxy([&](bool off) { stopped = true, result = off; });
        QTRY_VERIFY(stopped);
        QVERIFY(result);
        QVERIFY(!m_proxy.enabled);  // ...and the failure path's stop switches it off again
    }

    void stopWithoutCoreYieldsTheProxyResult_data() {
        QTest::addColumn<bool>("answer");
        QTest::newRow("proxy switched off") << true;
        QTest::newRow("proxy switch failed") << false;
    }
    void stopWithoutCoreYieldsTheProxyResult() {
        QFETCH(bool, answer);
        m_proxy.answer = answer;
        CoreProcess core;
        int calls = 0;
        // result starts as the opposite, so an unset value cannot pass.
        bool result = !answer;
        core.stopProxy([&](bool off) { ++calls, result = off; });
        QTRY_COMPARE(calls, 1);
        QCOMPARE(result, answer);
        // Stop switches off without asking isEnabled first, and does so even though no core ran.
        QCOMPARE(m_proxy.calls, QStringList{QStringLiteral("setEnabled(false)")});
    }

    void stopEndsARunningCoreQuietlyAndRestartWaitsForIt() {
        // With this file present the script turns itself into sleep 60 by exec, so the process
        // stays up and the signal that ends it reaches sleep directly.
        writeFile(m_core + QStringLiteral("/zrp.stay"), "");
        CoreProcess core;
        core.setCoreDirectory(m_core);
        QSignalSpy exited(&core, &CoreProcess::coreExited);
        StartResult r;
        core.startProxy(QStringLiteral("first"), [&](bool ok, const QString& e) {
            r = {true, ok, e};
        });
        QTRY_VERIFY(r.called && r.ok);
        // The start callback can come before the script has opened its input file, so the file is
        // waited for.
        QTRY_VERIFY(QFile::exists(m_core + QStringLiteral("/zrp.stdin")) && core.isRunning());

        // A second start replaces the running core: the old one is ended first, not reported.
        r = {};
        core.startProxy(QStringLiteral("second"), [&](bool ok, const QString& e) {
            r = {true, ok, e};
        });
        QTRY_VERIFY(r.called && r.ok);
        // The script overwrites the file at each run, so "second" here means that the new core was
        // started and fed.
        QTRY_COMPARE(readAll(m_core + QStringLiteral("/zrp.stdin")), QByteArray("second\n"));
        QVERIFY(core.isRunning());

        bool stopped = false;
        core.stopProxy([&](bool) { stopped = true; });
        QTRY_VERIFY(stopped);
        QTRY_VERIFY(!core.isRunning());
        // Lets a queued exit signal through before the count is checked, so 0 is not just a matter
        // of timing.
        QCoreApplication::processEvents();
        QCOMPARE(exited.count(), 0);
        QVERIFY(!m_proxy.enabled);
    }

    void stopCallsOffAStartStillWaitingForTheOldCore() {
        writeFile(m_core + QStringLiteral("/zrp.stay"), "");
        CoreProcess core;
        core.setCoreDirectory(m_core);
        StartResult first, second;
        core.startProxy(QStringLiteral("first"), [&](bool ok, const QString& e) {
            first = {true, ok, e};
        });
        QTRY_VERIFY(first.called && first.ok);
        QTRY_COMPARE(readAll(m_core + QStringLiteral("/zrp.stdin")), QByteArray("first\n"));

        // The second start waits for the first core to end; the stop lands in between.
        core.startProxy(QStringLiteral("second"), [&](bool ok, const QString& e) {
            second = {true, ok, e};
        });
        bool stopped = false;
        core.stopProxy([&](bool) { stopped = true; });
        // The start that was called off still gets its callback, with ok false, so a caller
        // waiting on it is not left hanging.
        QTRY_VERIFY(second.called);
        QVERIFY(!second.ok);
        QTRY_VERIFY(stopped);
        QTRY_VERIFY(!core.isRunning());
        QCOMPARE(readAll(m_core + QStringLiteral("/zrp.stdin")), QByteArray("first\n"));
        QVERIFY(!m_proxy.enabled);
    }

    void terminateNowEndsTheCoreBeforeReturning() {
        writeFile(m_core + QStringLiteral("/zrp.stay"), "");
        CoreProcess core;
        core.setCoreDirectory(m_core);
        bool started = false;
        core.startProxy(QStringLiteral("x"), [&](bool ok, const QString&) { started = ok; });
        QTRY_VERIFY(started);
        core.terminateNow();
        // Checked without a turn of the event loop, so terminateNow itself has to wait for the
        // end.
        QVERIFY(!core.isRunning());
    }

    void installCopiesOnceAndReplacesOnlyChangedCores() {
        const QString assets = m_dir.filePath(QStringLiteral("assets"));
        const QString target = m_dir.filePath(QStringLiteral("support/core"));
        QDir(target).removeRecursively();
        QVERIFY(QDir().mkpath(assets + QStringLiteral("/linux")));
        for (const QString& name : CoreFiles::dataFiles())
            writeFile(assets + QLatin1Char('/') + name, name.toUtf8());
        for (const QString& name : CoreFiles::executables()) {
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
        // The missing execute bit serves as a mark: a fresh copy would bring it back, so as long
        // as it is missing zrt was left alone.
        QVERIFY(QFile::setPermissions(target + QStringLiteral("/zrt"),
                                      QFile::ReadOwner | QFile::WriteOwner));
        QVERIFY(QFile::remove(target + QStringLiteral("/geoip.db")));
        QVERIFY(installCoreFiles(&error, assets, target));
        // The asset now says "newer", and the target still holds the first content, its own name.
        QCOMPARE(readAll(target + QStringLiteral("/geosite.dat")), QByteArray("geosite.dat"));
        QVERIFY(!QFileInfo(target + QStringLiteral("/zrt")).isExecutable());
        QCOMPARE(readAll(target + QStringLiteral("/geoip.db")),
                 QByteArray("geoip.db"));  // copied again

        // A fixed core replaces the one an older version installed.
        writeFile(assets + QStringLiteral("/linux/zrp"), "#!/bin/sh\nexit 0\n");
        // Among the executables only zrp differs from its asset, so it alone is copied, with its
        // execute permission. Data files are not replaced on a difference, as seen above.
        QVERIFY(installCoreFiles(&error, assets, target));
        QCOMPARE(readAll(target + QStringLiteral("/zrp")), QByteArray("#!/bin/sh\nexit 0\n"));
        QVERIFY(QFileInfo(target + QStringLiteral("/zrp")).isExecutable());
        QVERIFY(!QFileInfo(target + QStringLiteral("/zrt")).isExecutable());  // unchanged

        // A missing asset fails, names the file, and stops there.
        QDir(target).removeRecursively();
        QVERIFY(QFile::remove(assets + QStringLiteral("/geoip.db")));
        error.clear();
        QVERIFY(!installCoreFiles(&error, assets, target));
        QVERIFY2(error.contains(QStringLiteral("geoip.db")), qPrintable(error));
        // geosite.dat is copied before geoip.db and the executables after it, so these two checks
        // show where copying stopped.
        QVERIFY(QFile::exists(target + QStringLiteral("/geosite.dat")));
        QVERIFY(!QFile::exists(target + QStringLiteral("/zrp")));
    }

  private:
    QTemporaryDir m_dir;
    QString m_core;
    // A member and not a local, since init registers its address and the test uses it after init
    // has returned.
    RecordingProxy m_proxy;
};

QTEST_GUILESS_MAIN(TestCoreProcess)
#include "test_core_process.moc"
