#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <optional>

// Reads a ustar archive of regular files back, checking what a strict reader checks: each
// header's checksum and magic, sizes within the archive, and the two empty blocks at the end.
namespace TarReader {

struct Member {
    QString name;
    QByteArray data;
    qint64 mtime = 0;
    int mode = 0;
};

inline std::optional<qint64> octal(const QByteArray& field) {
    const QByteArray digits =
        field.left(field.indexOf('\0') < 0 ? field.size() : field.indexOf('\0')).trimmed();
    bool ok = false;
    const qint64 v = digits.toLongLong(&ok, 8);
    return ok ? std::optional<qint64>(v) : std::nullopt;
}

inline std::optional<QList<Member>> read(const QByteArray& tar) {
    QList<Member> out;
    qsizetype at = 0;
    while (true) {
        if (at + 512 > tar.size()) return std::nullopt;
        const QByteArray header = tar.mid(at, 512);
        if (header == QByteArray(512, '\0')) {
            // The end: a second empty block, then nothing but padding.
            if (tar.mid(at + 512, 512) != QByteArray(512, '\0')) return std::nullopt;
            return out;
        }
        unsigned sum = 0;
        for (int i = 0; i < 512; ++i)
            sum += (i >= 148 && i < 156) ? unsigned(' ') : static_cast<unsigned char>(header[i]);
        if (octal(header.mid(148, 8)) != qint64(sum)) return std::nullopt;
        if (header.mid(257, 6) != QByteArray("ustar\0", 6) || header[156] != '0')
            return std::nullopt;
        const auto size = octal(header.mid(124, 12));
        const auto mtime = octal(header.mid(136, 12));
        const auto mode = octal(header.mid(100, 8));
        if (!size || !mtime || !mode || at + 512 + *size > tar.size()) return std::nullopt;
        Member m;
        m.name = QString::fromUtf8(header.left(100).left(header.left(100).indexOf('\0')));
        m.data = tar.mid(at + 512, *size);
        m.mtime = *mtime;
        m.mode = int(*mode);
        out << m;
        at += 512 + (*size + 511) / 512 * 512;
    }
}

}  // namespace TarReader
