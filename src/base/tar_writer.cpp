#include "base/tar_writer.h"

#include <optional>

namespace {

constexpr int kBlock = 512;

// An octal field of `width` bytes: digits padded with zeros, ended by a NUL.
void putOctal(char* field, int width, quint64 value) {
    const QByteArray digits = QByteArray::number(value, 8).rightJustified(width - 1, '0');
    memcpy(field, digits.constData(), size_t(width - 1));
    field[width - 1] = '\0';
}

bool usableName(const QByteArray& name) {
    if (name.isEmpty() || name.size() > 100 || name.startsWith('/')) return false;
    for (const QByteArray& part : name.split('/')) {
        if (part.isEmpty() || part == "..") return false;
    }
    return true;
}

}  // namespace

std::optional<QByteArray> TarWriter::archive(const QList<Member>& members) {
    QByteArray out;
    for (const Member& m : members) {
        const QByteArray name = m.name.toUtf8();
        if (!usableName(name)) return std::nullopt;
        QByteArray header(kBlock, '\0');
        char* h = header.data();
        memcpy(h, name.constData(), size_t(name.size()));
        putOctal(h + 100, 8, 0644);                     // mode
        putOctal(h + 108, 8, 0);                        // uid
        putOctal(h + 116, 8, 0);                        // gid
        putOctal(h + 124, 12, quint64(m.data.size()));  // size
        putOctal(h + 136, 12, quint64(qMax<qint64>(0, m.mtime)));
        h[156] = '0';                 // a regular file
        memcpy(h + 257, "ustar", 6);  // magic with its NUL
        memcpy(h + 263, "00", 2);     // version
        // The checksum is summed with its own field read as spaces.
        memset(h + 148, ' ', 8);
        unsigned sum = 0;
        for (int i = 0; i < kBlock; ++i) sum += static_cast<unsigned char>(h[i]);
        putOctal(h + 148, 7, sum);
        h[155] = ' ';
        out += header;
        out += m.data;
        out += QByteArray((kBlock - m.data.size() % kBlock) % kBlock, '\0');
    }
    out += QByteArray(2 * kBlock, '\0');
    return out;
}
