// Build step: draws each country flag SVG at the row's flag size for whole pixel ratios, so the
// client never parses a flag at run time (a few of the set's SVGs take tens of milliseconds,
// which is a dropped frame when such a flag scrolls into view).
//
//   vantiro-flag-raster OUT_DIR WIDTH HEIGHT MAX_RATIO FILE.svg...
// writes OUT_DIR/<name>@<r>x.png for r = 1..MAX_RATIO.
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QSvgRenderer>
#include <cstdio>

int main(int argc, char** argv) {
    // Runs during the build, with no display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    if (args.size() < 6) {
        std::fprintf(stderr, "usage: %s OUT_DIR WIDTH HEIGHT MAX_RATIO FILE.svg...\n", argv[0]);
        return 2;
    }
    const QDir out(args.at(1));
    const int width = args.at(2).toInt();
    const int height = args.at(3).toInt();
    const int maxRatio = args.at(4).toInt();
    if (width <= 0 || height <= 0 || maxRatio <= 0 || !QDir().mkpath(out.path())) {
        std::fprintf(stderr, "vantiro-flag-raster: bad size or output folder\n");
        return 2;
    }
    for (const QString& file : args.mid(5)) {
        QSvgRenderer svg;
        if (!svg.load(file)) {
            std::fprintf(stderr, "vantiro-flag-raster: cannot read %s\n", qPrintable(file));
            return 1;
        }
        svg.setAspectRatioMode(Qt::IgnoreAspectRatio);
        for (int ratio = 1; ratio <= maxRatio; ++ratio) {
            QImage image(width * ratio, height * ratio, QImage::Format_ARGB32_Premultiplied);
            image.fill(Qt::transparent);
            QPainter p(&image);
            p.setRenderHint(QPainter::Antialiasing);
            svg.render(&p, QRectF(QPointF(0, 0), image.size()));
            p.end();
            const QString name = QStringLiteral("%1@%2x.png").arg(QFileInfo(file).baseName()).arg(ratio);
            // Quality 0 is PNG's strongest compression: these travel inside the binary.
            if (!image.save(out.filePath(name), "PNG", 0)) {
                std::fprintf(stderr, "vantiro-flag-raster: cannot write %s\n", qPrintable(name));
                return 1;
            }
        }
    }
    return 0;
}
