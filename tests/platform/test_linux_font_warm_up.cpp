#include <QApplication>
#include <QFontDatabase>
#include <QFontInfo>
#include <QThread>
#include <QtTest>
#include <atomic>

#include "ui/theme.h"
#include "platform/font_warm_up.h"
#include "support/application_faces.h"

// The start-up order of main(): the warm-up before the application object, the theme after.
class TestLinuxFontWarmUp : public QObject {
    Q_OBJECT

  private slots:
    void theWarmUpHandsTheFacesOverOnceAndListsThem() {
        const QByteArray faces = bundledFaceDescriptions();
        QVERIFY(!faces.isEmpty());
        const int bundled = int(faces.count('\n'));
        const int before = applicationFaces();
        const Qt::HANDLE ui = QThread::currentThreadId();
        std::atomic<bool> listedElsewhere = false;
        {
            FontWarmUp warmUp(faces);
            const FontWarmUp::Listing listing = warmUp.applicationReady([&] {
                listedElsewhere = QThread::currentThreadId() != ui;
                QFontDatabase::families();
            });
        }
        QVERIFY(listedElsewhere);
        QVERIFY(FontWarmUp::facesTaken());
        QCOMPARE(applicationFaces() - before, bundled);

        // The theme finds them listed and registers nothing again, neither through fontconfig
        // nor as Qt's own application fonts.
        applyTheme(*qApp);
        QCOMPARE(applicationFaces() - before, bundled);
        QCOMPARE(QFontInfo(qApp->font()).family(), QStringLiteral("Montserrat"));
        QCOMPARE(QFontInfo(qApp->font()).styleName(), QStringLiteral("Regular"));
        for (int id = 0; id < 8; ++id)
            QVERIFY(
                !QFontDatabase::applicationFontFamilies(id).contains(QStringLiteral("Montserrat")));
    }
};

QTEST_MAIN(TestLinuxFontWarmUp)
#include "test_linux_font_warm_up.moc"
