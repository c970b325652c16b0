#include <QApplication>
#include <QFontDatabase>
#include <QFontInfo>
#include <QRawFont>
#include <QtTest>

#include "ui/icons.h"
#include "ui/theme.h"

class TestTheme : public QObject {
    Q_OBJECT

  private slots:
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
        // The face itself opens: its glyphs, not a stand-in's, are what gets drawn.
        const QRawFont raw = QRawFont::fromFont(theme.font({16, QFont::Weight(weight)}));
        QVERIFY(raw.isValid());
        QCOMPARE(raw.familyName(), QStringLiteral("Montserrat"));
        QCOMPARE(raw.styleName(), style);
        QVERIFY(raw.glyphIndexesForString(QStringLiteral("M")).value(0) != 0);
    }

    // The icon font is not a text face; it is registered only when an icon first needs it.
    void iconFontComesWhenAnIconNeedsIt() {
        applyTheme(*qApp);
        QVERIFY(!QFontDatabase::families().contains(QStringLiteral("vantiro")));
        QVERIFY(Icons::loadFont());
        QVERIFY(QFontDatabase::families().contains(QStringLiteral("vantiro")));
    }
};

QTEST_MAIN(TestTheme)
#include "test_theme.moc"
