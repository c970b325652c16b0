#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <optional>

// A plain POSIX ustar archive of regular files, enough for a bundle that any tar reads.
namespace TarWriter {

struct Member {
    QString name;  // a relative path with "/" between folders, at most 100 bytes in UTF-8
    QByteArray data;
    qint64 mtime = 0;  // seconds since the Unix epoch
};

// The archive of `members`, in order, ended by the two empty blocks; nothing when a name is
// empty, absolute, climbs with "..", or is too long.
std::optional<QByteArray> archive(const QList<Member>& members);

}  // namespace TarWriter
