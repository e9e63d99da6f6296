#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

namespace Platform {

// The one reader of whole files for the layer. Files of procfs and sysfs
// report a size of 0, so they are read until end of file, never by their
// size; a file longer than `limit` is cut there (a pass must not grow
// without bound on a hostile or broken tree).
namespace WholeFile {

inline constexpr qsizetype defaultLimit = 4 * 1024 * 1024;

// Reads `path`; nothing when it cannot be opened or read.
std::optional<QByteArray> read(const QString &path, qsizetype limit = defaultLimit);

// Reads `name` relative to the open folder `dirFd` into `into`, reusing its
// storage (a pass reads thousands of small files through one buffer). False
// when it cannot be opened or read.
bool readAt(int dirFd, const char *name, QByteArray &into, qsizetype limit = defaultLimit);

// Reads from an open descriptor up to end of file or `limit`.
bool readFrom(int fd, QByteArray &into, qsizetype limit = defaultLimit);

// Reads an open file again from its start (a procfs file kept open formats
// its content anew on each read from offset 0).
bool readAgain(int fd, QByteArray &into, qsizetype limit = defaultLimit);

// For the files that the kernel formats as one record (a process's stat,
// statm, status and schedstat, meminfo, a sysfs attribute): it hands the
// whole record to the first read with room for it, so a read that comes back
// short is the end, and the read that would only report the end is saved.
// Not for files served in pages or several records (cmdline, environ, the
// socket tables), where a short read may come before the end.
bool readRecordAt(int dirFd, const char *name, QByteArray &into, qsizetype limit = defaultLimit);
bool rereadRecord(int fd, QByteArray &into, qsizetype limit = defaultLimit);

// What a regular file longer than the limit gives.
enum class Overlong {
    cut,    // its first `limit` bytes
    refuse, // nothing
};

// Whether a symbolic link at the path's last name is followed. Our own files
// are never links; the system's and the user's shared ones often are.
enum class Links {
    follow,
    refuse,
};

// The one bounded reader of files that users or other programs can put in
// place: reads `path` only when it is a regular file, judged before anything
// is opened for reading, so a FIFO or a device planted at the path, or a link
// to one, is never opened, and can neither block nor run on without end.
std::optional<QByteArray> readRegular(const QString &path, qsizetype limit, Overlong overlong,
                                      Links links = Links::follow);

} // namespace WholeFile
} // namespace Platform
