// Build step: draws SVGs at a fixed size for whole pixel ratios, so that the client decodes a
// small PNG instead of drawing the vector at run time. The country flags: a few of the set's
// SVGs take tens of milliseconds, a dropped frame when such a flag scrolls into view. The home
// backdrop at the window's starting size: drawing it was a fifth of the first frame. The
// sidebar's icons, white silhouettes the sidebar tints.
//
//   vantiro-svg-raster [--raw] OUT_DIR WIDTH HEIGHT MAX_RATIO PICTURE...
// where a PICTURE is FILE.svg, or NAME=FONT.ttf#HEX for one glyph of an icon font in white,
// writes OUT_DIR/<name>@<r>x.png for r = 1..MAX_RATIO; with --raw, <name>@<r>x.argb instead: the
// width and height as two native 32-bit integers, then the premultiplied ARGB32 pixels as they
// lie in memory, which the client takes without decoding.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QSvgRenderer>
#include <cstdint>
#include <cstdio>
#include <functional>

#include "widget/collapsible_sidebar/collapsible_item.h"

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
    for (const QString& picture : args.mid(5)) {
        // How to draw the picture on an image at a pixel ratio, and its name.
        std::function<void(QImage&, int ratio)> draw;
        QString name;
        QSvgRenderer svg;
        QFont glyphFont;
        char32_t glyph = 0;
        const qsizetype eq = picture.indexOf(QLatin1Char('='));
        const qsizetype hash = picture.lastIndexOf(QLatin1Char('#'));
        if (eq > 0 && hash > eq) {
            name = picture.left(eq);
            const int id = QFontDatabase::addApplicationFont(picture.mid(eq + 1, hash - eq - 1));
            bool ok = false;
            glyph = picture.mid(hash + 1).toUInt(&ok, 16);
            if (id < 0 || !ok || glyph == 0) {
                std::fprintf(stderr, "vantiro-svg-raster: cannot read %s\n", qPrintable(picture));
                return 1;
            }
            glyphFont = QFont(QFontDatabase::applicationFontFamilies(id).value(0));
            glyphFont.setStyleStrategy(QFont::NoFontMerging);
            // As the sidebar draws it: in logical units on a surface of that ratio.
            draw = [&](QImage& image, int ratio) {
                image.setDevicePixelRatio(ratio);
                QPainter p(&image);
                p.setRenderHint(QPainter::Antialiasing);
                drawIconGlyph(p, glyphFont, glyph, QRectF(0, 0, width, height), Qt::white);
            };
        } else {
            if (!svg.load(picture)) {
                std::fprintf(stderr, "vantiro-svg-raster: cannot read %s\n", qPrintable(picture));
                return 1;
            }
            svg.setAspectRatioMode(Qt::IgnoreAspectRatio);
            name = QFileInfo(picture).baseName();
            draw = [&](QImage& image, int) {
                QPainter p(&image);
                p.setRenderHint(QPainter::Antialiasing);
                svg.render(&p, QRectF(QPointF(0, 0), image.size()));
            };
        }
        for (int ratio = 1; ratio <= maxRatio; ++ratio) {
            QImage image(width * ratio, height * ratio, QImage::Format_ARGB32_Premultiplied);
            image.fill(Qt::transparent);
            draw(image, ratio);
            const QString file = QStringLiteral("%1@%2x.%3")
                                     .arg(name)
                                     .arg(ratio)
                                     .arg(raw ? QStringLiteral("argb") : QStringLiteral("png"));
            // Quality 0 is PNG's strongest compression: these travel inside the binary.
            if (!(raw ? writeRaw(image, out.filePath(file))
                      : image.save(out.filePath(file), "PNG", 0))) {
                std::fprintf(stderr, "vantiro-svg-raster: cannot write %s\n", qPrintable(file));
                return 1;
            }
        }
    }
    return 0;
}
