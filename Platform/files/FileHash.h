#pragma once

#include <QString>
#include <QtGlobal>
#include <memory>
#include <optional>

// SHA-256 of file contents (OpenSSL EVP, read in chunks of at most 1 MiB, so
// memory stays at one chunk per thread whatever the file's size).
namespace Platform::FileHash {

constexpr qint64 chunkSize = 1048576;

// The file a scan listed: a hash is refused when the path no longer names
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

// A whole-file digest begun on a file's first bytes, so that finishing it
// reads only the rest.
class Partial {
public:
    // The digest of the bytes hashed so far.
    const QString &hex() const { return hex_; }
    quint64 consumed() const { return consumed_; }

private:
    friend std::optional<Partial> begin(const QString &, qint64, const Expected &);
    friend std::optional<QString> finish(const Partial &, const QString &, const Expected &);
    std::shared_ptr<void> state_; // the digest's running state
    quint64 consumed_ = 0;
    QString hex_;
};

// Hashes the first `limit` bytes of the expected file.
std::optional<Partial> begin(const QString &path, qint64 limit, const Expected &expected);
// The whole file's digest, going on from where `partial` stopped; nothing
// when the file is no longer the one listed or changed meanwhile.
std::optional<QString> finish(const Partial &partial, const QString &path, const Expected &expected);
// The digest of the expected file's last `length` bytes (all of it when shorter).
std::optional<QString> tail(const QString &path, qint64 length, const Expected &expected);

} // namespace Platform::FileHash
