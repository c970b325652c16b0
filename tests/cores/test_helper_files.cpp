// What the package installs for the helper, checked by the system's own tools, and the rule that
// no file of the build carries a privilege.
#include <QProcess>
#include <QStandardPaths>
#include <QtTest>

namespace {

struct Result {
    // Stays -1 when the program crashes, so a check for 0 can't take a crash for success.
    int code = -1;
    QByteArray out;
};

Result run(const QString& program, const QStringList& args) {
    QProcess p;
    // Error output is merged in, so the tools' complaints end up in the failure message and in the
    // tests for empty output.
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(program, args);
    p.waitForFinished(60000);
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1, p.readAll()};
}

// Looks only in these fixed directories, since the sbin ones are often not in a user's PATH. An
// empty result means not found, and the tests use that to skip.
QString tool(const char* name) {
    return QStandardPaths::findExecutable(QLatin1String(name),
                                          {"/usr/sbin", "/usr/bin", "/sbin", "/bin"});
}

}  // namespace

class HelperFilesTest : public QObject {
    Q_OBJECT

  private slots:
    void unitPassesSystemdVerify() {
        const QString analyze = tool("systemd-analyze");
        if (analyze.isEmpty()) QSKIP("systemd-analyze is not installed");
        const Result r = run(analyze, {"verify", QStringLiteral(VANTIRO_HELPER_VERIFY_UNIT)});
        // The verifier can print warnings and still exit with 0, so the output has to be empty
        // too.
        QVERIFY2(r.code == 0 && r.out.trimmed().isEmpty(), r.out.constData());
        QFile unit(QStringLiteral(VANTIRO_HELPER_VERIFY_UNIT));
        QVERIFY(unit.open(QIODevice::ReadOnly));
        const QByteArray text = unit.readAll();
        // Each entry ends with its newline, which pins the end of the setting: one more capability
        // added to the list would fail the test.
        for (const char* line :
             {"CapabilityBoundingSet=CAP_NET_ADMIN CAP_SETUID CAP_SETGID CAP_KILL\n",
              "NoNewPrivileges=yes\n", "ProtectSystem=strict\n", "ProtectHome=yes\n",
              "PrivateTmp=yes\n",
              "RestrictAddressFamilies=AF_UNIX AF_NETLINK AF_INET AF_INET6\n"}) {
            QVERIFY2(text.contains(line), line);
        }
    }

    void policyFilesAreWellFormed() {
        const QString xmllint = tool("xmllint");
        if (xmllint.isEmpty()) QSKIP("xmllint is not installed");
        const QString dir = QStringLiteral(VANTIRO_HELPER_DATA_SOURCE);
        for (const char* file : {"com.vantiro.Helper.conf", "com.vantiro.helper.policy"}) {
            // With --noout nothing is printed but errors. This checks that the XML is well formed,
            // not that it follows a schema.
            const Result r =
                run(xmllint, {"--noout", dir + QLatin1Char('/') + QLatin1String(file)});
            QVERIFY2(r.code == 0, r.out.constData());
        }
    }

    void noFileCarriesAPrivilege() {
        const QString getcap = tool("getcap");
        if (getcap.isEmpty()) QSKIP("getcap is not installed");
        // Tests run in the build's bin/, which holds every program and core of the build.
        const Result r = run(getcap, {"-r", QDir::currentPath()});
        // getcap lists only files that have capabilities, so no output means none was found.
        QVERIFY2(r.out.trimmed().isEmpty(), r.out.constData());
        // The slash in /6000 matches files with either bit set, setuid (4000) or setgid (2000).
        const Result suid =
            run(tool("find"), {QDir::currentPath(), "-perm", "/6000", "-type", "f"});
        QVERIFY2(suid.code == 0 && suid.out.trimmed().isEmpty(), suid.out.constData());
    }
};

QTEST_GUILESS_MAIN(HelperFilesTest)
#include "test_helper_files.moc"
