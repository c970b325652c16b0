#pragma once

#include <QImage>
#include <QString>

// A picture the build drew (tools/svg_raster --raw) and compiled in: its width and height as two
// native 32-bit integers, then premultiplied ARGB32 pixels as they lie in memory. One stored
// uncompressed is drawn straight from the program's mapped data, without a copy; a compressed
// one is unpacked into a buffer the image owns.
namespace PrebuiltPicture {

// The picture at `resourcePath` marked with `devicePixelRatio`; null when it is missing, cut
// short, or not at an address pixels may lie at.
QImage load(const QString& resourcePath, qreal devicePixelRatio);

}  // namespace PrebuiltPicture
