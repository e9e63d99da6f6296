#include "Platform/files/FileHash.h"

#include <QFile>

#include <openssl/evp.h>
#include <openssl/opensslv.h>

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <limits>
#include <vector>

namespace Platform::FileHash {

namespace {

struct Fd {
    int fd = -1;
    explicit Fd(int f) : fd(f) {}
    Fd(Fd &&other) noexcept : fd(std::exchange(other.fd, -1)) {}
    Fd(const Fd &) = delete;
    ~Fd()
    {
        if (fd >= 0)
            ::close(fd);
    }
};

// The digest functions of libcrypto, loaded at the first hash rather than
// linked: most sessions never hash a file, and the mapped library costs over
// a megabyte of resident memory from start-up on. All null when it cannot be
// loaded, and every hash then fails.
struct Crypto {
    decltype(&EVP_MD_CTX_new) newContext = nullptr;
    decltype(&EVP_MD_CTX_free) freeContext = nullptr;
    decltype(&EVP_MD_CTX_copy_ex) copy = nullptr;
    decltype(&EVP_sha256) sha256 = nullptr;
    decltype(&EVP_DigestInit_ex) init = nullptr;
    decltype(&EVP_DigestUpdate) update = nullptr;
    decltype(&EVP_DigestFinal_ex) final = nullptr;

    bool loaded() const { return newContext && freeContext && copy && sha256 && init && update && final; }
};

template <typename Function>
void bind(void *library, const char *name, Function &into)
{
    into = reinterpret_cast<Function>(::dlsym(library, name));
}

const Crypto &crypto()
{
    static const Crypto functions = [] {
        Crypto c;
        // The library of the major version the build was made against.
        void *library = ::dlopen("libcrypto.so." QT_STRINGIFY(OPENSSL_VERSION_MAJOR), RTLD_NOW | RTLD_LOCAL);
        if (!library)
            return c;
        bind(library, "EVP_MD_CTX_new", c.newContext);
        bind(library, "EVP_MD_CTX_free", c.freeContext);
        bind(library, "EVP_MD_CTX_copy_ex", c.copy);
        bind(library, "EVP_sha256", c.sha256);
        bind(library, "EVP_DigestInit_ex", c.init);
        bind(library, "EVP_DigestUpdate", c.update);
        bind(library, "EVP_DigestFinal_ex", c.final);
        return c.loaded() ? c : Crypto{};
    }();
    return functions;
}

using Context = std::shared_ptr<EVP_MD_CTX>;

// An empty context, or none when libcrypto is missing.
Context emptyContext()
{
    const Crypto &c = crypto();
    if (!c.loaded())
        return nullptr;
    EVP_MD_CTX *ctx = c.newContext();
    return ctx ? Context(ctx, c.freeContext) : nullptr;
}

Context newContext()
{
    Context ctx = emptyContext();
    if (!ctx || crypto().init(ctx.get(), crypto().sha256(), nullptr) != 1)
        return nullptr;
    return ctx;
}

double modifiedOf(const struct stat &st) { return double(st.st_mtim.tv_sec) + double(st.st_mtim.tv_nsec) / 1e9; }

bool matches(const struct stat &st, const Expected &e)
{
    return quint64(st.st_dev) == e.device && quint64(st.st_ino) == e.inode && quint64(st.st_size) == e.size &&
           std::fabs(modifiedOf(st) - e.modified) < 1e-6;
}

// The path opened for reading when it is a plain file (and the expected one).
std::optional<Fd> openFile(const QString &path, const std::optional<Expected> &expected)
{
    const QByteArray native = QFile::encodeName(path);
    if (native.isEmpty())
        return std::nullopt;
    Fd file(::open(native.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (file.fd < 0)
        return std::nullopt;
    struct stat st {};
    if (::fstat(file.fd, &st) != 0 || !S_ISREG(st.st_mode) || (expected && !matches(st, *expected)))
        return std::nullopt;
    ::posix_fadvise(file.fd, 0, 0, POSIX_FADV_SEQUENTIAL);
    return file;
}

// Whether the open file is still exactly as listed after `read` bytes of it
// were read to its end.
bool unchanged(int fd, const Expected &e, quint64 read)
{
    struct stat st {};
    return ::fstat(fd, &st) == 0 && read == e.size && matches(st, e);
}

// One chunk buffer per thread, made once.
char *chunkBuffer()
{
    thread_local std::vector<char> buffer = std::vector<char>(static_cast<size_t>(chunkSize));
    return buffer.data();
}

// Feeds at most `limit` bytes from the file's offset into the digest; the
// count fed, or nothing on a read error.
std::optional<quint64> feed(int fd, EVP_MD_CTX *ctx, qint64 limit)
{
    char *buffer = chunkBuffer();
    qint64 remaining = limit;
    quint64 total = 0;
    while (remaining > 0) {
        const ssize_t n = ::read(fd, buffer, size_t(std::min(remaining, chunkSize)));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return std::nullopt;
        }
        if (n == 0)
            break;
        if (crypto().update(ctx, buffer, size_t(n)) != 1)
            return std::nullopt;
        remaining -= n;
        total += quint64(n);
    }
    return total;
}

// The digest so far, leaving the running state as it is.
std::optional<QString> hexOf(const EVP_MD_CTX *ctx)
{
    const Context copy = emptyContext();
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (!copy || crypto().copy(copy.get(), ctx) != 1 || crypto().final(copy.get(), digest, &length) != 1)
        return std::nullopt;
    static const char digits[] = "0123456789abcdef";
    QString out(qsizetype(length) * 2, Qt::Uninitialized);
    for (unsigned int i = 0; i < length; ++i) {
        out[qsizetype(i) * 2] = QLatin1Char(digits[digest[i] >> 4]);
        out[qsizetype(i) * 2 + 1] = QLatin1Char(digits[digest[i] & 0xf]);
    }
    return out;
}

constexpr qint64 kUnlimited = std::numeric_limits<qint64>::max();

} // namespace

std::optional<QString> sha256(const QString &path, std::optional<qint64> limit, const std::optional<Expected> &expected)
{
    const auto file = openFile(path, expected);
    const Context ctx = newContext();
    if (!file || !ctx)
        return std::nullopt;
    const auto read = feed(file->fd, ctx.get(), limit ? std::max<qint64>(*limit, 0) : kUnlimited);
    if (!read)
        return std::nullopt;
    // A whole-file hash of the listed file must cover exactly what was
    // listed: a file that grew, shrank or was rewritten while it was read is
    // not known to be anything's duplicate.
    if (expected && !limit && !unchanged(file->fd, *expected, *read))
        return std::nullopt;
    return hexOf(ctx.get());
}

std::optional<Partial> begin(const QString &path, qint64 limit, const Expected &expected)
{
    const auto file = openFile(path, expected);
    const Context ctx = newContext();
    if (!file || !ctx)
        return std::nullopt;
    const auto read = feed(file->fd, ctx.get(), std::max<qint64>(limit, 0));
    const auto hex = read ? hexOf(ctx.get()) : std::nullopt;
    if (!hex)
        return std::nullopt;
    Partial p;
    p.state_ = ctx;
    p.consumed_ = *read;
    p.hex_ = *hex;
    return p;
}

std::optional<QString> finish(const Partial &partial, const QString &path, const Expected &expected)
{
    const auto *begun = static_cast<const EVP_MD_CTX *>(partial.state_.get());
    const auto file = openFile(path, expected);
    const Context ctx = emptyContext();
    if (!begun || !file || !ctx || crypto().copy(ctx.get(), begun) != 1)
        return std::nullopt;
    if (::lseek(file->fd, off_t(partial.consumed()), SEEK_SET) != off_t(partial.consumed()))
        return std::nullopt;
    const auto read = feed(file->fd, ctx.get(), kUnlimited);
    if (!read || !unchanged(file->fd, expected, partial.consumed() + *read))
        return std::nullopt;
    return hexOf(ctx.get());
}

std::optional<QString> tail(const QString &path, qint64 length, const Expected &expected)
{
    const auto file = openFile(path, expected);
    const Context ctx = newContext();
    if (!file || !ctx)
        return std::nullopt;
    const qint64 start = std::max<qint64>(qint64(expected.size) - std::max<qint64>(length, 0), 0);
    if (::lseek(file->fd, off_t(start), SEEK_SET) != off_t(start))
        return std::nullopt;
    if (!feed(file->fd, ctx.get(), qint64(expected.size) - start))
        return std::nullopt;
    return hexOf(ctx.get());
}

} // namespace Platform::FileHash
