#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include "platform/linux/debian_install_source.h"

namespace {

void write(const QString& path, const QByteArray& text) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(text);
}

}  // namespace

// The installation is told from dpkg's and apt's own files, laid out here as on a Debian system.
class TestLinuxInstallSource : public QObject {
    Q_OBJECT

  private slots:
    void fromPackageRepository_data() {
        QTest::addColumn<QString>("running");  // relative to the fake root
        QTest::addColumn<QString>("dpkgList");
        QTest::addColumn<QByteArray>("owned");
        QTest::addColumn<QString>("aptList");
        QTest::addColumn<QByteArray>("index");
        QTest::addColumn<bool>("repository");

        const QByteArray owned = "/.\n/usr\n/usr/bin\n/usr/bin/vantiro\n/usr/share/doc/vantiro\n";
        const QByteArray index =
            "Package: other\nVersion: 1\n\nPackage: vantiro\nVersion: 1.2.0\nArchitecture: amd64\n";
        const QString remote = "deb.vantiro.example_debian_dists_stable_main_binary-amd64_Packages";
        QTest::newRow("package from a repository")
            << "usr/bin/vantiro"
            << "vantiro.list" << owned << remote << index << true;
        QTest::newRow("multi-arch list")
            << "usr/bin/vantiro"
            << "vantiro:amd64.list" << owned << remote << index << true;
        QTest::newRow("run from a build folder")
            << "home/u/build/vantiro"
            << "vantiro.list" << owned << remote << index << false;
        QTest::newRow("file not the package's")
            << "usr/bin/vantiro"
            << "vantiro.list" << QByteArray("/usr/share/doc/vantiro\n") << remote << index << false;
        QTest::newRow("installed from a .deb file")
            << "usr/bin/vantiro"
            << "vantiro.list" << owned << remote
            << QByteArray("Package: vantiro-extra\nVersion: 1\n") << false;
        QTest::newRow("only a local folder source")
            << "usr/bin/vantiro"
            << "vantiro.list" << owned << "_srv_repo_._Packages" << index << false;
        QTest::newRow("another package's list")
            << "usr/bin/vantiro"
            << "vantiro-helper.list" << owned << remote << index << false;
    }
    void fromPackageRepository() {
        QFETCH(QString, running);
        QFETCH(QString, dpkgList);
        QFETCH(QByteArray, owned);
        QFETCH(QString, aptList);
        QFETCH(QByteArray, index);
        QFETCH(bool, repository);

        QTemporaryDir root;
        QVERIFY(root.isValid());
        const QString executable = root.filePath("usr/bin/vantiro");
        write(executable, "#!");
        write(root.filePath("home/u/build/vantiro"), "#!");
        // dpkg names the files as installed, under the real root.
        write(root.filePath("var/lib/dpkg/info/" + dpkgList),
              owned.replace("/usr/bin/vantiro\n", executable.toUtf8() + "\n"));
        write(root.filePath("var/lib/apt/lists/" + aptList), index);
        write(root.filePath("var/lib/apt/lists/lock"), "");

        DebianInstallSource::Paths paths;
        paths.executable = executable;
        paths.dpkgInfo = root.filePath("var/lib/dpkg/info");
        paths.aptLists = root.filePath("var/lib/apt/lists");
        paths.running = root.filePath(running);
        QCOMPARE(DebianInstallSource(paths).fromPackageRepository(), repository);
    }
};

QTEST_GUILESS_MAIN(TestLinuxInstallSource)
#include "test_linux_install_source.moc"
