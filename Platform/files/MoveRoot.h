#pragma once

#include <QByteArray>
#include <QString>
#include <QtGlobal>
#include <optional>

namespace Platform {

// The folder a move to the Trash must stay inside (a cache folder, the folder
// a scan walked, the downloads folder, a launcher folder, …) as it was when
// the items to move were found in it. A move checks it again: the path must
// still resolve to the same place and the folder there must be the same one,
// and only then are the items reached from it, one folder at a time, without
// following a link or crossing a mount.
struct MoveRoot {
    enum class Kind {
        folder, // a folder the user chose: it may be a mount point (a disk, a share)
        cache,  // a cache folder: never a mount point of its own (a bind mount of other files)
    };

    QString path;        // absolute, without "." or "..", as the user saw it
    QByteArray resolved; // where it resolved when found; empty when it was no folder
    quint64 device = 0;  // the folder found there
    quint64 inode = 0;
    Kind kind = Kind::folder;

    bool valid() const { return !resolved.isEmpty(); }

    // The folder at `path` as it is now. Invalid, so that every move below it
    // is refused, when `path` is not absolute, holds "." or "..", or is not an
    // existing folder.
    static MoveRoot at(const QString &path, Kind kind = Kind::folder);

    friend bool operator==(const MoveRoot &, const MoveRoot &) = default;
};

// Which file a name named when it was listed: its device and inode, the
// name itself never followed.
struct FileIdentity {
    quint64 device = 0;
    quint64 inode = 0;

    // The file at `path` now; nothing when there is none.
    static std::optional<FileIdentity> of(const QString &path);

    friend bool operator==(const FileIdentity &, const FileIdentity &) = default;
};

// Whether the folder at `path` (links followed) is the top of a mount of its
// own, a bind mount included. False when it cannot be read.
bool isMountPoint(const QString &path);

// Whether the folder behind `fd` is the top of a mount of its own.
bool isMountPoint(int fd);

} // namespace Platform
