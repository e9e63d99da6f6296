#pragma once

#include <QString>
#include <QtGlobal>
#include <optional>

// SHA-256 of file contents (OpenSSL EVP, read in chunks of at most 1 MiB, so
// memory stays at one chunk per thread whatever the file's size).
namespace Platform::FileHash {

constexpr qint64 chunkSize = 1048576;

// The file a scan listed: the hash is refused when the path no longer names
// it, and a whole-file hash is refused when the file changed while it was
// read (its length or modification time moved, or it grew or shrank).
struct Expected {
    quint64 device = 0;
    quint64 inode = 0;
    quint64 size = 0;
    double modified = 0; // seconds since 1970, as the walk read it
};

// The lower-case hexadecimal digest of the first `limit` bytes (all of them
// without a limit); nothing when the path is not a regular file, cannot be
// opened or read, or is not the expected file. A link is never followed and
// a FIFO is never waited on.
std::optional<QString> sha256(const QString &path, std::optional<qint64> limit,
                              const std::optional<Expected> &expected = std::nullopt);

} // namespace Platform::FileHash
