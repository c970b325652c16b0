/*
 * Checks that the CorePlatform chosen from an OS name and a CPU architecture decides which
 * executable runs, with which arguments, which files get installed and which local proxy address
 * is set. The mappings are compared directly; the install tests copy made-up assets between
 * temporary folders; the start test runs a shell script in the core's place and compares the files
 * it leaves behind. Tests that start a CoreProcess set the shared TestWorld's system first and
 * clear its recorded proxy calls, because both decide what the assertions see.
 */
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtTest>

#include "config/pref_keys.h"
#include "config/preferences.h"
#include "connection/core_files.h"
#include "connection/core_platform.h"
#include "connection/core_process.h"
#include "support/fakes.h"

namespace {

// Keeps its arguments and its whole standard input beside itself, then ends.
const char* kFakeCore = "#!/bin/sh\nprintf '%s\\n' \"$@\" > \"$0.args\"\ncat > \"$0.stdin\"\n";

// Creates missing parent folders, so a name such as "linux/zrp" can be written into an empty
// directory. A failed QVERIFY leaves this helper, not the calling test: the failure is recorded
// and the caller runs on.
void writeFile(const QString& path, const QByteArray& bytes, bool executable = false) {
    QVERIFY(QDir().mkpath(QFileInfo(path).absolutePath()));
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(bytes);
    f.close();
    if (executable) QVERIFY(f.setPermissions(f.permissions() | QFile::ExeOwner));
}

// A missing file reads as empty bytes, which lets the start test poll a file that the script has
// yet to write.
QByteArray readAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

}  // namespace

class TestCorePlatform : public QObject {
    Q_OBJECT
    TestWorld world{121};

    void setSystem(const QString& os, const QString& arch) {
        world.systemInfo.os = os;
        world.systemInfo.arch = arch;
    }

  private slots:
    // Qt Test calls this after each test function and each data row, so a system set by one row
    // does not leak into the next.
    void cleanup() { setSystem(QStringLiteral("linux"), QStringLiteral("x86_64")); }

    void namesAndCommandsPerSystem_data() {
        QTest::addColumn<QString>("os");
        QTest::addColumn<QString>("arch");
        QTest::addColumn<QString>("proxyCore");
        QTest::addColumn<QString>("tunnelCore");
        QTest::addColumn<QStringList>("installed");
        QTest::addColumn<QString>("address");
        QTest::newRow("Windows") << "win"
                                 << "x86_64"
                                 << "zrp.exe"
                                 << "zrt.exe" << QStringList{"zrp.exe", "zrt.exe"}
                                 << "http://127.0.0.1:10809";
        QTest::newRow("macOS ARM") << "darwin"
                                   << "arm64"
                                   << "zrpa"
                                   << "zrta" << QStringList{} << "http://127.0.0.1:10808";
        // Same expectations as the row above: upper case and the trailing E must still select the
        // ARM names, not the Intel ones.
        QTest::newRow("macOS ARM, other spelling")
            << "darwin"
            << "ARM64E"
            << "zrpa"
            << "zrta" << QStringList{} << "http://127.0.0.1:10808";
        QTest::newRow("macOS Intel") << "darwin"
                                     << "x86_64"
                                     << "zrpx"
                                     << "zrtx" << QStringList{} << "http://127.0.0.1:10808";
        QTest::newRow("Linux") << "linux"
                               << "aarch64"
                               << "zrp"
                               << "zrt" << QStringList{"zrp", "zrt", "vantiro-tun"}
                               << "http://127.0.0.1:10809";
        // An unknown system has empty names, nothing to install and no address; the empty
        // proxyCore also steers the test into its early return.
        QTest::newRow("other") << "freebsd"
                               << "x86_64"
                               << ""
                               << "" << QStringList{} << "";
    }
    void namesAndCommandsPerSystem() {
        QFETCH(QString, os);
        QFETCH(QString, arch);
        QFETCH(QString, proxyCore);
        QFETCH(QString, tunnelCore);
        QFETCH(QStringList, installed);
        QFETCH(QString, address);
        const CorePlatform p = CorePlatform::forSystem(os, arch);
        QCOMPARE(p.installedExecutables(), installed);
        QCOMPARE(p.proxyAddress, address);
        // The space proves that the directory travels as one argument and is neither split nor
        // quoted.
        const QString dir = QStringLiteral("/a dir");
        const auto proxy = CoreProcess::commandFor(p, false, dir);
        const auto tunnel = CoreProcess::commandFor(p, true, dir);
        // Without a known core the whole program path must be empty. A bare "/a dir/" would be
        // wrong, so this case is settled before the joined paths are compared.
        if (proxyCore.isEmpty()) {
            QVERIFY(proxy.program.isEmpty() && tunnel.program.isEmpty());
            return;
        }
        QCOMPARE(proxy.program, dir + "/" + proxyCore);
        QCOMPARE(proxy.arguments, QStringList{"run"});
        QCOMPARE(tunnel.program, dir + "/" + tunnelCore);
        // The outer parentheses keep the commas inside the braces from being taken as further
        // macro arguments.
        QCOMPARE(tunnel.arguments, (QStringList{"-D", dir, "run", "-c", "stdin"}));
    }

    // The executable's name and its MacOS folder are dropped, then Resources/assets/core is
    // appended under Contents. The space in the bundle's name has to survive.
    void theBundleDirectoryIsFoundFromTheExecutable() {
        QCOMPARE(macosCoreBundleDirectory("/Applications/Vantiro VPN.app/Contents/MacOS/vantiro"),
                 QStringLiteral("/Applications/Vantiro VPN.app/Contents/Resources/assets/core"));
    }

    // Start-up copies the platform's own executables (none on macOS) and marks them executable
    // only where that means something.
    void installCopiesThePlatformsFiles_data() {
        QTest::addColumn<QString>("os");
        QTest::addColumn<QStringList>("executables");
        QTest::addColumn<bool>("markedExecutable");
        QTest::newRow("Windows") << "win" << QStringList{"zrp.exe", "zrt.exe"} << false;
        QTest::newRow("macOS") << "darwin" << QStringList{} << false;
        QTest::newRow("Linux") << "linux" << QStringList{"zrp", "zrt", "vantiro-tun"} << true;
    }
    void installCopiesThePlatformsFiles() {
        QFETCH(QString, os);
        QFETCH(QStringList, executables);
        QFETCH(bool, markedExecutable);
        QTemporaryDir assets, target;
        for (const QString& name : CoreFiles::dataFiles()) writeFile(assets.filePath(name), "data");
        // Both platform subfolders are filled for every row, so copying from the wrong one, or
        // copying anything on macOS, shows up in the directory listing.
        for (const QString& name : {"windows/zrp.exe", "windows/zrt.exe", "linux/zrp", "linux/zrt",
                                    "linux/vantiro-tun"}) {
            // Each file contains its own relative path, for example "linux/zrt", so the installed
            // copy tells which subfolder it came from.
            writeFile(assets.filePath(name), name.toUtf8());
        }
        const CorePlatform p = CorePlatform::forSystem(os, QStringLiteral("x86_64"));
        QString why;
        QVERIFY2(installCoreFiles(&why, assets.path(), target.path(), p), qPrintable(why));
        // Both lists are sorted before the comparison, so copy order does not matter but a missing
        // or an extra file fails.
        QStringList present = QDir(target.path()).entryList(QDir::Files, QDir::Name);
        QStringList expected = CoreFiles::dataFiles() + executables;
        expected.sort();
        QCOMPARE(present, expected);
        for (const QString& name : executables) {
            QCOMPARE(readAll(target.filePath(name)),
                     QByteArray(p.assetSubfolder.toUtf8() + "/" + name.toUtf8()));
            QCOMPARE(QFileInfo(target.filePath(name)).isExecutable(), markedExecutable);
        }
    }

    // An installed program's folder (/usr/lib/vantiro) holds the executables beside the data
    // files rather than in a platform subfolder.
    void installTakesTheExecutablesFromAFlatInstalledFolder() {
        // No "linux" subfolder is created here, so the executables can be found only beside the
        // data files.
        QTemporaryDir assets, target;
        for (const QString& name : CoreFiles::dataFiles()) writeFile(assets.filePath(name), "data");
        const QStringList executables{"zrp", "zrt", "vantiro-tun"};
        for (const QString& name : executables)
            writeFile(assets.filePath(name), "installed " + name.toUtf8());
        const CorePlatform p = CorePlatform::forSystem(QStringLiteral("linux"), "x86_64");
        QString why;
        QVERIFY2(installCoreFiles(&why, assets.path(), target.path(), p), qPrintable(why));
        for (const QString& name : executables) {
            QCOMPARE(readAll(target.filePath(name)), "installed " + name.toUtf8());
            // The sources were written without the execute bit, so it must have been set by the
            // install.
            QVERIFY(QFileInfo(target.filePath(name)).isExecutable());
        }
    }

    // The system proxy is pointed at the platform's own address and the platform's core runs.
    void startRunsThePlatformsCore_data() {
        QTest::addColumn<QString>("os");
        QTest::addColumn<QString>("arch");
        QTest::addColumn<int>("mode");  // -1: never chosen
        QTest::addColumn<QString>("core");
        QTest::addColumn<QStringList>("proxyCalls");
        QTest::newRow("Windows, mode never chosen")
            << "win"
            << "x86_64" << -1 << "zrp.exe"
            << QStringList{"isEnabled", "setServer:http://127.0.0.1:10809", "enable"};
        QTest::newRow("Mac, system proxy")
            << "darwin"
            << "x86_64" << 1 << "zrpx"
            << QStringList{"isEnabled", "setServer:http://127.0.0.1:10808", "enable"};
        QTest::newRow("ARM Mac, adapter tunnel")
            << "darwin"
            << "arm64" << 0 << "zrta" << QStringList{"isEnabled"};
    }
    void startRunsThePlatformsCore() {
        QFETCH(QString, os);
        QFETCH(QString, arch);
        QFETCH(int, mode);
        QFETCH(QString, core);
        QFETCH(QStringList, proxyCalls);
        // A mode stored by an earlier row would otherwise stand in for "never chosen" when this
        // row's mode is -1.
        world.resetPreferences();
        if (mode >= 0) Preferences::instance().setInt(PrefKeys::SETTING_INTERFACE_MODE, mode);
        setSystem(os, arch);
        world.systemProxy.calls.clear();
        world.systemProxy.enabled = false;
        QTemporaryDir dir;
        // The directory holds just the expected core. Choosing another name would end in
        // failedToStart.
        writeFile(dir.filePath(core), kFakeCore, true);

        CoreProcess process;
        process.setCoreDirectory(dir.path());
        QSignalSpy started(&process, &CoreProcess::started);
        QSignalSpy failed(&process, &CoreProcess::failedToStart);
        QVERIFY(process.start(QStringLiteral("{\"config\":1}")));
        // Waiting for either signal ends the wait at once on a failure too; the next line then
        // tells which one came.
        QTRY_VERIFY(started.count() + failed.count() > 0);
        QCOMPARE(started.count(), 1);
        // The shell creates this file before cat has copied anything, so its existence does not
        // mean it is complete. The wait for the closing brace and newline that follows covers
        // that.
        QTRY_VERIFY(QFile::exists(dir.filePath(core + ".stdin")));
        // The proxy core's configuration gains its statistics; the tunnel core's goes as it came.
        QTRY_VERIFY(readAll(dir.filePath(core + ".stdin")).endsWith("}\n"));
        const QByteArray handed = readAll(dir.filePath(core + ".stdin"));
        if (mode == 0) {
            QCOMPARE(handed, QByteArray("{\"config\":1}\n"));
        } else {
            // The comma after 1 shows that more members now follow the one that was handed in.
            QVERIFY(handed.contains("\"config\":1,"));
            QVERIFY(handed.contains("\"StatsService\""));
        }
        // The script prints one argument per line. It writes them before it reads its input, so
        // the file is complete by now.
        const QByteArray args =
            mode == 0 ? "-D\n" + dir.path().toUtf8() + "\nrun\n-c\nstdin\n" : QByteArray("run\n");
        QCOMPARE(readAll(dir.filePath(core + ".args")), args);
        QCOMPARE(world.systemProxy.calls, proxyCalls);
    }

    // start() still returns true here: the failure comes later as a signal. The proxy is not even
    // queried, unlike on a known system, where isEnabled is the first call.
    void noCoreRunsOnAnUnknownSystem() {
        setSystem(QStringLiteral("freebsd"), QStringLiteral("x86_64"));
        world.systemProxy.calls.clear();
        CoreProcess process;
        QSignalSpy started(&process, &CoreProcess::started);
        QSignalSpy failed(&process, &CoreProcess::failedToStart);
        QVERIFY(process.start(QStringLiteral("{}")));
        QTRY_COMPARE(failed.count(), 1);
        QCOMPARE(started.count(), 0);
        QVERIFY(!process.isRunning());
        QVERIFY(world.systemProxy.calls.isEmpty());
    }
};

// Supplies a QCoreApplication without a GUI, which the process and its signals need for their
// event loop.
QTEST_GUILESS_MAIN(TestCorePlatform)
#include "test_core_platform.moc"
