#include <QDir>
#include <QPainter>
#include <QtTest>

#include "pages/home/connect_button.h"
#include "pages/home/disc_image.h"

namespace {

QImage transparentImage(QSize size, qreal dpr,
                        QImage::Format format = QImage::Format_ARGB32_Premultiplied) {
    QImage image(size * dpr, format);
    image.setDevicePixelRatio(dpr);
    image.fill(Qt::transparent);
    return image;
}

// The same discs as the raster engine's antialiased ellipses would draw them.
QImage drawnByTheEngine(const QList<Disc>& discs, QSize size, qreal dpr) {
    QImage image = transparentImage(size, dpr);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    for (const Disc& d : discs) {
        p.setBrush(d.color);
        p.drawEllipse(d.centre, d.radius, d.radius);
    }
    return image;
}

QImage drawnFromTheImage(const QList<Disc>& discs, QSize size, qreal dpr) {
    QImage image = transparentImage(size, dpr);
    QPainter p(&image);
    DiscImage cache;
    cache.paint(p, discs);
    return image;
}

struct Difference {
    int largest = 0;   // one channel of one pixel
    double alpha = 0;  // of the summed coverage, relative
};

Difference compare(const QImage& a, const QImage& b) {
    Difference d;
    double sumA = 0, sumB = 0;
    for (int y = 0; y < a.height(); ++y) {
        const auto* la = reinterpret_cast<const QRgb*>(a.constScanLine(y));
        const auto* lb = reinterpret_cast<const QRgb*>(b.constScanLine(y));
        for (int x = 0; x < a.width(); ++x) {
            for (int shift : {0, 8, 16, 24})
                d.largest = std::max(d.largest, std::abs(int((la[x] >> shift) & 0xff) -
                                                         int((lb[x] >> shift) & 0xff)));
            sumA += qAlpha(la[x]);
            sumB += qAlpha(lb[x]);
        }
    }
    d.alpha = sumB > 0 ? std::abs(sumA - sumB) / sumB : sumA;
    return d;
}

int threadsOfThisProcess() {
    return int(QDir(QStringLiteral("/proc/self/task"))
                   .entryList(QDir::Dirs | QDir::NoDotAndDotDot)
                   .size());
}

}  // namespace

class TestDiscImage : public QObject {
    Q_OBJECT
  private slots:
    // First, before anything in this process has used Qt's thread pool.
    void theControlAtRestPaintsOnItsOwnThread() {
#ifndef Q_OS_LINUX
        QSKIP("counts the process's threads in /proc");
#endif
        ConnectButton button;
        button.setAppearance(QColor("#9E9E9E"), QStringLiteral("Disconnected"), false);
        // An opaque image, as the window's frame buffer is.
        QImage frame(button.size(), QImage::Format_RGB32);
        frame.fill(QColor(0x3B, 0x3A, 0x48));
        const int before = threadsOfThisProcess();
        button.render(&frame);
        QCOMPARE(threadsOfThisProcess(), before);

        // The engine's own ellipse of that size in a translucent colour, as the control's halo
        // and shadows are, does hand its spans to the pool, so the count above would have seen it.
        QPainter p(&frame);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0, 0, 0, 50));
        p.drawEllipse(QPointF(100, 100), 75, 75);
        if (QThread::idealThreadCount() > 1) QVERIFY(threadsOfThisProcess() > before);
    }

    void matchesTheEnginesEllipses_data() {
        QTest::addColumn<QList<Disc>>("discs");
        QTest::addColumn<qreal>("dpr");
        // The engine draws an ellipse from straight chords, so its discs come out a little
        // smaller than the circle, the small ones most: a share of the summed coverage.
        QTest::addColumn<double>("areaTolerance");
        const QList<Disc> control = {{QPointF(100, 100), 86.25, QColor(158, 158, 158, 46)},
                                     {QPointF(100, 102.5), 76, QColor(0, 0, 0, 40)},
                                     {QPointF(100, 101.5), 75, QColor(0, 0, 0, 50)},
                                     {QPointF(100, 100), 75, QColor("#4CAF50")}};
        QTest::newRow("the control's discs") << control << qreal(1) << 0.005;
        QTest::newRow("the control's discs, 2x") << control << qreal(2) << 0.005;
        QTest::newRow("off the pixel grid")
            << QList<Disc>{{QPointF(40.3, 57.8), 21.6, Qt::red}} << qreal(1) << 0.006;
        QTest::newRow("small and translucent")
            << QList<Disc>{{QPointF(10.5, 10.5), 3, QColor(0, 128, 255, 120)}} << qreal(1) << 0.03;
        QTest::newRow("overlapping, the later on top")
            << QList<Disc>{{QPointF(60, 60), 40, QColor(255, 0, 0, 200)},
                           {QPointF(90, 80), 40, QColor(0, 0, 255, 160)}}
            << qreal(1) << 0.005;
    }
    void matchesTheEnginesEllipses() {
        QFETCH(QList<Disc>, discs);
        QFETCH(qreal, dpr);
        QFETCH(double, areaTolerance);
        const QSize size(200, 200);
        const Difference d =
            compare(drawnFromTheImage(discs, size, dpr), drawnByTheEngine(discs, size, dpr));
        // Only edge pixels differ, by an eighth at most; a disc off by half a pixel moves its
        // edge by half (and a wrong radius its area by 1 / r), a wrong colour its whole inside.
        QVERIFY2(d.largest <= 40, qPrintable(QString::number(d.largest)));
        QVERIFY2(d.alpha < areaTolerance, qPrintable(QString::number(d.alpha)));
    }

    void imageIsKeptUntilTheDiscsChange() {
        QImage target = transparentImage(QSize(50, 50), 1);
        QPainter p(&target);
        DiscImage cache;
        const QList<Disc> green = {{QPointF(25, 25), 20, Qt::green}};
        cache.paint(p, green);
        QPointF at;
        const QImage first = DiscImage::compose(green, 1, &at);
        QCOMPARE(at, QPointF(4, 4));
        QCOMPARE(target.pixel(25, 25), QColor(Qt::green).rgba());
        cache.paint(p, {{QPointF(25, 25), 20, Qt::blue}});
        QCOMPARE(target.pixel(25, 25), QColor(Qt::blue).rgba());
        QCOMPARE(first.pixel(21, 21), QColor(Qt::green).rgba());
    }
};

QTEST_MAIN(TestDiscImage)
#include "test_disc_image.moc"
