/*
 * Computes a SHA-256 digest through one open descriptor, so the checks and the reads concern the
 * same file even if the path is renamed meanwhile. sha256() opens, compares the file with what the
 * caller expects, feeds chunks to OpenSSL, and for a whole-file hash compares again before it
 * turns the digest into text. The only state kept between calls is the per-thread buffer, so
 * threads can hash at once.
 */
#include "Platform/FileHash.h"

#include <QFile>

#include <openssl/evp.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <limits>
#include <memory>
#include <vector>

namespace Platform::FileHash {

namespace {

struct Fd {
    int fd;
    ~Fd()
    {
        if (fd >= 0)
            ::close(fd);
    }
};

struct DigestDeleter {
    void operator()(EVP_MD_CTX *ctx) const { EVP_MD_CTX_free(ctx); }
};

double modifiedOf(const struct stat &st) { return double(st.st_mtim.tv_sec) + double(st.st_mtim.tv_nsec) / 1e9; }

// A double near 1.7e9 seconds has steps of about 2.4e-7, so nanoseconds are already rounded away;
// the tolerance of one microsecond absorbs that rounding.
bool sameModified(double a, double b) { return std::fabs(a - b) < 1e-6; }

// One chunk buffer per thread, made once.
char *chunkBuffer()
{
    thread_local std::vector<char> buffer = std::vector<char>(static_cast<size_t>(chunkSize));
    return buffer.data();
}

// Each byte becomes two digits, high half first: 0xAF gives "af", and a 32-byte digest gives 64
// characters.
QString hex(const unsigned char *digest, unsigned int length)
{
    static const char digits[] = "0123456789abcdef";
    QString out(qsizetype(length) * 2, Qt::Uninitialized);
    for (unsigned int i = 0; i < length; ++i) {
        out[qsizetype(i) * 2] = QLatin1Char(digits[digest[i] >> 4]);
        out[qsizetype(i) * 2 + 1] = QLatin1Char(digits[digest[i] & 0xf]);
    }
    return out;
}

} // namespace

std::optional<QString> sha256(const QString &path, std::optional<qint64> limit, const std::optional<Expected> &expected)
{
    const QByteArray native = QFile::encodeName(path);
    if (native.isEmpty())
        return std::nullopt;
    // O_NONBLOCK lets the open of a FIFO return at once, so the regular-file check below can turn
    // it away.
    Fd file{::open(native.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC)};
    if (file.fd < 0)
        return std::nullopt;
    struct stat before {};
    if (::fstat(file.fd, &before) != 0 || !S_ISREG(before.st_mode))
        return std::nullopt;
    if (expected &&
        (quint64(before.st_dev) != expected->device || quint64(before.st_ino) != expected->inode ||
         quint64(before.st_size) != expected->size || !sameModified(modifiedOf(before), expected->modified)))
        return std::nullopt;
    ::posix_fadvise(file.fd, 0, 0, POSIX_FADV_SEQUENTIAL);

    std::unique_ptr<EVP_MD_CTX, DigestDeleter> ctx(EVP_MD_CTX_new());
    if (!ctx || EVP_DigestInit_ex(ctx.get(), EVP_sha256(), nullptr) != 1)
        return std::nullopt;
    char *buffer = chunkBuffer();
    // A negative limit counts as zero and gives the digest of empty input. A limit of 1,500,000
    // reads at most 1,048,576 bytes first, then at most 451,424; a file shorter than the limit is
    // hashed to its end.
    qint64 remaining = limit ? std::max<qint64>(*limit, 0) : std::numeric_limits<qint64>::max();
    quint64 total = 0;
    while (remaining > 0) {
        const ssize_t n = ::read(file.fd, buffer, size_t(std::min(remaining, chunkSize)));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return std::nullopt;
        }
        if (n == 0)
            break;
        if (EVP_DigestUpdate(ctx.get(), buffer, size_t(n)) != 1)
            return std::nullopt;
        remaining -= n;
        total += quint64(n);
    }
    // A whole-file hash of the listed file must cover exactly what was
    // listed: a file that grew, shrank or was rewritten while it was read is
    // not known to be anything's duplicate.
    if (expected && !limit) {
        struct stat after {};
        if (::fstat(file.fd, &after) != 0 || total != expected->size || quint64(after.st_size) != expected->size ||
            !sameModified(modifiedOf(after), expected->modified))
            return std::nullopt;
    }
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (EVP_DigestFinal_ex(ctx.get(), digest, &length) != 1)
        return std::nullopt;
    return hex(digest, length);
}

} // namespace Platform::FileHash
