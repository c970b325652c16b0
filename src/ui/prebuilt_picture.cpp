/*
 * Wraps a compiled-in resource in a QImage, checking its size header against the actual length
 * before any pixel is used.
 */
#include "ui/prebuilt_picture.h"

#include <QByteArray>
#include <QResource>
#include <cstdint>
#include <cstring>

QImage PrebuiltPicture::load(const QString& resourcePath, qreal devicePixelRatio) {
    const QResource resource(resourcePath);
    if (!resource.isValid()) return {};
    // Lives on the heap because the image has to keep it after this function returns.
    auto* bytes =
        new QByteArray(resource.compressionAlgorithm() == QResource::NoCompression
                           ? QByteArray::fromRawData(reinterpret_cast<const char*>(resource.data()),
                                                     qsizetype(resource.size()))
                           : resource.uncompressedData());
    std::uint32_t size[2] = {0, 0};
    // Data too short for the header leaves both sizes at zero, which the check below rejects.
    if (bytes->size() >= qsizetype(sizeof size)) std::memcpy(size, bytes->constData(), sizeof size);
    const qsizetype pixels = bytes->size() - qsizetype(sizeof size);
    const auto* first = reinterpret_cast<const uchar*>(bytes->constData()) + sizeof size;
    // A 10 x 10 picture must have exactly 400 bytes after the header. The 8192 limit keeps the int
    // casts and the row length in range.
    if (size[0] == 0 || size[1] == 0 || size[0] > 8192 || size[1] > 8192 ||
        pixels != qsizetype(size[0]) * size[1] * 4 ||
        reinterpret_cast<std::uintptr_t>(first) % alignof(std::uint32_t) != 0) {
        delete bytes;
        return {};
    }
    // From here the image's cleanup function deletes the byte array.
    QImage picture(
        first, int(size[0]), int(size[1]), int(size[0]) * 4, QImage::Format_ARGB32_Premultiplied,
        [](void* owner) { delete static_cast<QByteArray*>(owner); }, bytes);
    picture.setDevicePixelRatio(devicePixelRatio);
    return picture;
}
