// The bundle's archive: what it writes reads back through a strict reader and through tar.
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include "base/tar_writer.h"
#include "support/tar_reader.h"

// Each member goes in as a name, its bytes and a modification time; the archive comes back as an
// optional that is empty when a name is refused.
class TestTarWriter : public QObject {
    Q_OBJECT

  private slots:
    // Empty, exactly one block, one byte over, and a name in a folder and in UTF-8.
    void membersReadBackExactly() {
        // Tar stores data in blocks of 512 bytes. Empty data takes no block, 512 bytes fill one
        // without padding, and 513 need a second one padded with 511 bytes, which are the places
        // where an off-by-one would show.
        const QList<TarWriter::Member> members = {
            {QStringLiteral("bundle/empty.txt"), QByteArray(), 0},
            {QStringLiteral("bundle/block.txt"), QByteArray(512, 'a'), 1700000000},
            {QStringLiteral("bundle/over.txt"), QByteArray(513, 'b'), 1700000001},
            {QStringLiteral("bundle/日誌.txt"), QByteArray("line\n"), 1700000002},
        };
        const auto tar = TarWriter::archive(members);
        QVERIFY(tar);
        QCOMPARE(tar->size() % 512, 0);
        const auto back = TarReader::read(*tar);
        QVERIFY(back);
        QCOMPARE(back->size(), members.size());
        for (int i = 0; i < members.size(); ++i) {
            QCOMPARE(back->at(i).name, members.at(i).name);
            QCOMPARE(back->at(i).data, members.at(i).data);
            QCOMPARE(back->at(i).mtime, members.at(i).mtime);
            // Members carry no mode of their own, so the writer's fixed one is expected for them
            // all.
            QCOMPARE(back->at(i).mode, 0644);
        }
    }

    // The system's tar lists and extracts it as written.
    void systemTarReadsIt() {
        const QString tarTool = QStandardPaths::findExecutable(QStringLiteral("tar"));
        if (tarTool.isEmpty()) QSKIP("no tar here");
        const auto tar = TarWriter::archive({{QStringLiteral("d/a.txt"), "alpha\n", 1700000000},
                                             {QStringLiteral("d/b.txt"), QByteArray(700, 'z'), 0}});
        QVERIFY(tar);
        QTemporaryDir dir;
        QFile f(dir.filePath(QStringLiteral("x.tar")));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(*tar);
        // Closing flushes the buffered bytes; without it tar could read a short file.
        f.close();
        QProcess list;
        list.start(tarTool, {QStringLiteral("-tf"), f.fileName()});
        QVERIFY(list.waitForFinished());
        QCOMPARE(list.exitCode(), 0);
        QCOMPARE(list.readAllStandardOutput(), QByteArray("d/a.txt\nd/b.txt\n"));
        QProcess extract;
        // `-O` sends the member to standard output, so nothing is unpacked onto the disk.
        extract.start(tarTool, {QStringLiteral("-xOf"), f.fileName(), QStringLiteral("d/a.txt")});
        QVERIFY(extract.waitForFinished());
        QCOMPARE(extract.exitCode(), 0);
        QCOMPARE(extract.readAllStandardOutput(), QByteArray("alpha\n"));
        // Tar can warn about a damaged archive and still exit with 0, so silence on standard error
        // is checked as well.
        QCOMPARE(extract.readAllStandardError(), QByteArray());
    }

    void refusesNamesThatLeaveTheFolder_data() {
        QTest::addColumn<QString>("name");
        QTest::newRow("empty") << QString();
        QTest::newRow("absolute") << QStringLiteral("/etc/passwd");
        QTest::newRow("climbs") << QStringLiteral("a/../../x");
        // One byte more than the 100 that the name field of a tar header holds. The writer must
        // refuse it rather than cut it to a different name.
        QTest::newRow("too long") << QString(101, QLatin1Char('n'));
    }
    void refusesNamesThatLeaveTheFolder() {
        QFETCH(QString, name);
        // One bad name makes the whole archive fail; no archive without that member is returned.
        QVERIFY(!TarWriter::archive({{name, "x", 0}}));
    }
};

QTEST_GUILESS_MAIN(TestTarWriter)
#include "test_tar_writer.moc"
