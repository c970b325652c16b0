#include <QApplication>
#include <QFontDatabase>
#include <QFontInfo>
#include <QtTest>
#include <atomic>

#include "ui/theme.h"
#include "platform/font_warm_up.h"
#include "support/application_faces.h"

// A theme that asks for the faces before the warm-up has reached them keeps them: the warm-up
// then neither registers them a second time nor lists the fonts ahead of the theme.
class TestLinuxFontWarmUpLate : public QObject {
    Q_OBJECT

  private slots:
    void theFirstToAskKeepsTheFaces() {
        const QByteArray faces = bundledFaceDescriptions();
        const int before = applicationFaces();
        QVERIFY(!FontWarmUp::facesTaken());
        std::atomic<bool> listed = false;
        {
            FontWarmUp warmUp(faces);
            const FontWarmUp::Listing listing = warmUp.applicationReady([&] { listed = true; });
        }
        QVERIFY(!listed);
        QCOMPARE(applicationFaces(), before);

        applyTheme(*qApp);
        QCOMPARE(applicationFaces() - before, int(faces.count('\n')));
        QCOMPARE(QFontInfo(qApp->font()).family(), QStringLiteral("Montserrat"));
    }
};

QTEST_MAIN(TestLinuxFontWarmUpLate)
#include "test_linux_font_warm_up_late.moc"
