#include <QFile>
#include <QtTest>

#include "platform/face_descriptions.h"
#include "support/application_faces.h"

class TestLinuxFaceDescriptions : public QObject {
    Q_OBJECT

  private slots:
    // A GUI process hands fontconfig's configuration back when Qt's font database goes; this
    // one does it itself, so that the leak checker sees every face freed.
    void cleanupTestCase() { FcFini(); }

    // All of a list is taken or none of it: a list that is only partly usable falls back to Qt
    // reading the faces, which must not find half of them already registered.
    void takesAllOrNothing_data() {
        QFile bundled(QStringLiteral(":/assets/fonts/text_faces.fcpattern"));
        QVERIFY(bundled.open(QIODevice::ReadOnly));
        const QByteArray lines = bundled.readAll();
        const QByteArray first = lines.left(lines.indexOf('\n'));
        QVERIFY(first.contains(":file=\\:/assets/fonts/Montserrat"));

        QTest::addColumn<QByteArray>("descriptions");
        QTest::addColumn<int>("added");
        QTest::newRow("the bundle") << lines << int(lines.count('\n'));
        QTest::newRow("one face") << first << 1;
        QTest::newRow("nothing") << QByteArray("\n\n") << 0;
        QTest::newRow("no file named") << QByteArray("Montserrat:style=Regular:weight=80") << 0;
        QTest::newRow("one unreadable after a good one")
            << (first + "\nMontserrat:weight=heavyish:file=\\:/x.ttf") << 0;
    }
    void takesAllOrNothing() {
        QFETCH(QByteArray, descriptions);
        QFETCH(int, added);
        const int before = applicationFaces();
        QCOMPARE(registerFaceDescriptions(descriptions), added > 0);
        QCOMPARE(applicationFaces() - before, added);
    }
};

QTEST_GUILESS_MAIN(TestLinuxFaceDescriptions)
#include "test_linux_face_descriptions.moc"
