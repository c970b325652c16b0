#include <QApplication>
#include <QFontDatabase>
#include <QFontInfo>
#include <QtTest>
#include <chrono>
#include <memory>
#include <thread>

#include "app/theme.h"
#include "pages/base/frame_icons.h"

class TestTheme : public QObject {
    Q_OBJECT

  private slots:
    // Start-up's order: the faces are registered on another thread while the UI thread goes on,
    // and the theme must not be applied before they are there. A text measured without them
    // would be cached in a system family for the rest of the run.
    void themeWaitsForPreloadedFaces() {
        // Held back long enough that a theme which did not wait would find no face.
        m_preload = std::make_unique<FontPreload>(
            [] { std::this_thread::sleep_for(std::chrono::milliseconds(100)); });
        applyTheme(*qApp);
        const QFontInfo info(customDarkTheme().font({16, QFont::Medium}));
        QCOMPARE(info.family(), QStringLiteral("Montserrat"));
        QCOMPARE(info.styleName(), QStringLiteral("Medium"));
        // The system's fonts are listed as well, whoever asks first.
        QVERIFY(QFontDatabase::families().size() > 1);
    }

    // Every weight the pages ask for must come from its own bundled face: a face missing from
    // the bundle would be faked by emboldening a neighbour or replaced by a system family.
    void everyWeightHasItsOwnBundledFace_data() {
        QTest::addColumn<int>("weight");
        QTest::addColumn<QString>("style");
        QTest::newRow("regular") << int(QFont::Normal) << QStringLiteral("Regular");
        QTest::newRow("medium") << int(QFont::Medium) << QStringLiteral("Medium");
        QTest::newRow("semibold") << int(QFont::DemiBold) << QStringLiteral("SemiBold");
        QTest::newRow("bold") << int(QFont::Bold) << QStringLiteral("Bold");
    }
    void everyWeightHasItsOwnBundledFace() {
        QFETCH(int, weight);
        QFETCH(QString, style);
        applyTheme(*qApp);
        const Theme theme = customDarkTheme();
        const QFontInfo info(theme.font({16, QFont::Weight(weight)}));
        QCOMPARE(info.family(), QStringLiteral("Montserrat"));
        QCOMPARE(info.styleName(), style);
        QCOMPARE(QFontInfo(qApp->font()).family(), QStringLiteral("Montserrat"));
    }

    // The icon font is not a text face; it is registered only when an icon first needs it.
    void iconFontComesWhenAnIconNeedsIt() {
        applyTheme(*qApp);
        QVERIFY(!QFontDatabase::families().contains(QStringLiteral("vantiro")));
        QVERIFY(FrameIcons::loadIconFont());
        QVERIFY(QFontDatabase::families().contains(QStringLiteral("vantiro")));
    }

    void cleanupTestCase() { m_preload.reset(); }

  private:
    std::unique_ptr<FontPreload> m_preload;
};

QTEST_MAIN(TestTheme)
#include "test_theme.moc"
