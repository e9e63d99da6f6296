#pragma once

#include <QByteArray>
#include <QString>
#include <QtGlobal>
#include <array>
#include <memory>
#include <optional>

// SHA-256 of file contents (OpenSSL EVP, read in chunks of at most 1 MiB, so
// memory stays at one chunk per thread whatever the file's size).
namespace Platform::FileHash {

constexpr qint64 chunkSize = 1048576;

using Digest = std::array<quint8, 32>;

// The lower-case hexadecimal form of a digest.
QString hex(const Digest &digest);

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

// A digest of a file's first bytes that can go on to its end without reading
// them again.
class Partial {
public:
    // The digest of the bytes hashed so far.
    const Digest &digest() const { return digest_; }
    quint64 consumed() const { return consumed_; }
    // Whether those bytes are the whole of the expected file, read to its end
    // and unchanged meanwhile: the digest is then the whole file's.
    bool whole() const { return !state_; }

private:
    friend class Reader;
    std::shared_ptr<void> state_; // the running digest; none once whole
    Digest digest_{};
    quint64 consumed_ = 0;
};

// Reads the files of one scan on one thread. It keeps one digest, one read
// buffer and the folder it opened last, so that files taken in the order a
// walk listed them cost an open relative to their folder, two status reads
// and the reads of their bytes. Not for sharing between threads.
class Reader {
public:
    Reader();
    ~Reader();
    Reader(const Reader &) = delete;
    Reader &operator=(const Reader &) = delete;

    // Digests the first `limit` bytes of the expected file at `path`.
    std::optional<Partial> begin(const QString &path, qint64 limit, const Expected &expected);
    // The whole file's digest, going on from where `partial` stopped (at once
    // when it is whole); nothing when the file is no longer the one listed or
    // changed meanwhile.
    std::optional<Digest> finish(const Partial &partial, const QString &path, const Expected &expected);

private:
    int open(const QString &path);

    QByteArray folder_;
    int folderFd_ = -1;
    std::shared_ptr<void> scratch_; // a digest context reused for every file
    std::unique_ptr<char[]> buffer_;
};

} // namespace Platform::FileHash
