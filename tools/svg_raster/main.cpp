// Build step: draws SVGs at a fixed size for whole pixel ratios, so that the client decodes a
// small PNG instead of drawing the vector at run time. The country flags: a few of the set's
// SVGs take tens of milliseconds, a dropped frame when such a flag scrolls into view. The home
// backdrop at the window's starting size: drawing it was a fifth of the first frame.
//
//   vantiro-svg-raster [--raw] OUT_DIR WIDTH HEIGHT MAX_RATIO FILE.svg...
// writes OUT_DIR/<name>@<r>x.png for r = 1..MAX_RATIO; with --raw, <name>@<r>x.argb instead: the
// width and height as two native 32-bit integers, then the premultiplied ARGB32 pixels as they
// lie in memory, which the client takes without decoding.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QSvgRenderer>
#include <cstdint>
#include <cstdio>

namespace {

bool writeRaw(const QImage& image, const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly)) return false;
    const std::uint32_t size[2] = {std::uint32_t(image.width()), std::uint32_t(image.height())};
    if (f.write(reinterpret_cast<const char*>(size), sizeof size) != qint64(sizeof size))
        return false;
    for (int y = 0; y < image.height(); ++y) {
        const qint64 bytes = qint64(image.width()) * 4;
        if (f.write(reinterpret_cast<const char*>(image.constScanLine(y)), bytes) != bytes)
            return false;
    }
    return f.flush();
}

}  // namespace

int main(int argc, char** argv) {
    // Runs during the build, with no display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    QStringList args = QCoreApplication::arguments();
    const bool raw = args.size() > 1 && args.at(1) == QLatin1String("--raw");
    if (raw) args.removeAt(1);
    if (args.size() < 6) {
        std::fprintf(stderr, "usage: %s [--raw] OUT_DIR WIDTH HEIGHT MAX_RATIO FILE.svg...\n",
                     argv[0]);
        return 2;
    }
    const QDir out(args.at(1));
    const int width = args.at(2).toInt();
    const int height = args.at(3).toInt();
    const int maxRatio = args.at(4).toInt();
    if (width <= 0 || height <= 0 || maxRatio <= 0 || !QDir().mkpath(out.path())) {
        std::fprintf(stderr, "vantiro-svg-raster: bad size or output folder\n");
        return 2;
    }
    for (const QString& file : args.mid(5)) {
        QSvgRenderer svg;
        if (!svg.load(file)) {
            std::fprintf(stderr, "vantiro-svg-raster: cannot read %s\n", qPrintable(file));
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
            const QString name = QStringLiteral("%1@%2x.%3")
                                     .arg(QFileInfo(file).baseName())
                                     .arg(ratio)
                                     .arg(raw ? QStringLiteral("argb") : QStringLiteral("png"));
            // Quality 0 is PNG's strongest compression: these travel inside the binary.
            if (!(raw ? writeRaw(image, out.filePath(name))
                      : image.save(out.filePath(name), "PNG", 0))) {
                std::fprintf(stderr, "vantiro-svg-raster: cannot write %s\n", qPrintable(name));
                return 1;
            }
        }
    }
    return 0;
}
