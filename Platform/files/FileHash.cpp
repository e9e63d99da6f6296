#include "Platform/files/FileHash.h"

#include <QFile>

#include <openssl/evp.h>
#include <openssl/opensslv.h>

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <limits>
#include <string_view>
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
    decltype(&EVP_DigestInit_ex) init = nullptr;
    decltype(&EVP_DigestUpdate) update = nullptr;
    decltype(&EVP_DigestFinal_ex) final = nullptr;
    // Fetched once: naming the digest at every start would look it up in
    // the library's tables (under their lock) once per file.
    const EVP_MD *sha256 = nullptr;

    bool loaded() const { return newContext && freeContext && copy && init && update && final && sha256; }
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
        bind(library, "EVP_DigestInit_ex", c.init);
        bind(library, "EVP_DigestUpdate", c.update);
        bind(library, "EVP_DigestFinal_ex", c.final);
        decltype(&EVP_MD_fetch) fetch = nullptr;
        decltype(&EVP_sha256) builtIn = nullptr;
        bind(library, "EVP_MD_fetch", fetch);
        bind(library, "EVP_sha256", builtIn);
        c.sha256 = fetch ? fetch(nullptr, "SHA256", nullptr) : nullptr;
        if (!c.sha256 && builtIn)
            c.sha256 = builtIn();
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

bool start(EVP_MD_CTX *ctx) { return ctx && crypto().init(ctx, crypto().sha256, nullptr) == 1; }

Context newContext()
{
    Context ctx = emptyContext();
    return start(ctx.get()) ? ctx : nullptr;
}

double modifiedOf(const struct stat &st) { return double(st.st_mtim.tv_sec) + double(st.st_mtim.tv_nsec) / 1e9; }

bool matches(const struct stat &st, const Expected &e)
{
    return quint64(st.st_dev) == e.device && quint64(st.st_ino) == e.inode && quint64(st.st_size) == e.size &&
           std::fabs(modifiedOf(st) - e.modified) < 1e-6;
}

// Whether the open file is a plain file (and the expected one).
bool isExpected(int fd, const std::optional<Expected> &expected)
{
    struct stat st {};
    return ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && (!expected || matches(st, *expected));
}

constexpr int kFileFlags = O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
// Below this, reading ahead further than the kernel does by default gains nothing.
constexpr quint64 kSequentialFrom = 1 << 20;

// The path opened for reading when it is a plain file (and the expected one).
std::optional<Fd> openFile(const QString &path, const std::optional<Expected> &expected)
{
    const QByteArray native = QFile::encodeName(path);
    if (native.isEmpty())
        return std::nullopt;
    Fd file(::open(native.constData(), kFileFlags));
    if (file.fd < 0 || !isExpected(file.fd, expected))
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

// A chunk buffer left uninitialised: only the pages a read fills are ever
// touched, so reading small files costs a few pages, not a mebibyte.
std::unique_ptr<char[]> newChunkBuffer() { return std::unique_ptr<char[]>(new char[size_t(chunkSize)]); }

// Feeds at most `limit` bytes from `offset` on into the digest; the count
// fed, or nothing on a read error.
std::optional<quint64> feed(int fd, EVP_MD_CTX *ctx, char *buffer, quint64 offset, qint64 limit)
{
    qint64 remaining = limit;
    quint64 total = 0;
    while (remaining > 0) {
        const ssize_t n = ::pread(fd, buffer, size_t(std::min(remaining, chunkSize)), off_t(offset + total));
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

// Ends the digest in `ctx`.
std::optional<Digest> digestOf(EVP_MD_CTX *ctx)
{
    unsigned char out[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (crypto().final(ctx, out, &length) != 1 || length != Digest().size())
        return std::nullopt;
    Digest d;
    std::copy(out, out + length, d.begin());
    return d;
}

constexpr qint64 kUnlimited = std::numeric_limits<qint64>::max();

} // namespace

QString hex(const Digest &digest)
{
    static const char digits[] = "0123456789abcdef";
    QString out(qsizetype(digest.size()) * 2, Qt::Uninitialized);
    QChar *c = out.data();
    for (const quint8 byte : digest) {
        *c++ = QLatin1Char(digits[byte >> 4]);
        *c++ = QLatin1Char(digits[byte & 0xf]);
    }
    return out;
}

std::optional<QString> sha256(const QString &path, std::optional<qint64> limit, const std::optional<Expected> &expected)
{
    const auto file = openFile(path, expected);
    const Context ctx = newContext();
    if (!file || !ctx)
        return std::nullopt;
    const auto buffer = newChunkBuffer();
    const auto read = feed(file->fd, ctx.get(), buffer.get(), 0, limit ? std::max<qint64>(*limit, 0) : kUnlimited);
    if (!read)
        return std::nullopt;
    // A whole-file hash of the listed file must cover exactly what was
    // listed: a file that grew, shrank or was rewritten while it was read is
    // not known to be anything's duplicate.
    if (expected && !limit && !unchanged(file->fd, *expected, *read))
        return std::nullopt;
    const auto digest = digestOf(ctx.get());
    return digest ? std::optional(hex(*digest)) : std::nullopt;
}

Reader::Reader() : scratch_(emptyContext()), buffer_(newChunkBuffer()) {}

Reader::~Reader()
{
    if (folderFd_ >= 0)
        ::close(folderFd_);
}

// The file opened relative to its folder, which stays open for the next file
// of the same folder: a path is then looked up one name at a time only once
// per folder. Where the path went makes no difference to what is read: the
// file opened must still be the one listed.
int Reader::open(const QString &path)
{
    const QByteArray native = QFile::encodeName(path);
    const qsizetype slash = native.lastIndexOf('/');
    if (slash <= 0 || slash + 1 == native.size())
        return native.isEmpty() ? -1 : ::open(native.constData(), kFileFlags);
    const std::string_view folder(native.constData(), size_t(slash));
    if (folderFd_ < 0 || folder != std::string_view(folder_.constData(), size_t(folder_.size()))) {
        if (folderFd_ >= 0)
            ::close(folderFd_);
        folder_ = QByteArray(folder.data(), qsizetype(folder.size()));
        folderFd_ = ::open(folder_.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    }
    if (folderFd_ < 0)
        return ::open(native.constData(), kFileFlags);
    return ::openat(folderFd_, native.constData() + slash + 1, kFileFlags);
}

std::optional<Partial> Reader::begin(const QString &path, qint64 limit, const Expected &expected)
{
    Fd file(open(path));
    if (file.fd < 0 || !isExpected(file.fd, expected))
        return std::nullopt;
    if (expected.size >= kSequentialFrom)
        ::posix_fadvise(file.fd, 0, 0, POSIX_FADV_SEQUENTIAL);
    EVP_MD_CTX *ctx = static_cast<EVP_MD_CTX *>(scratch_.get());
    if (!start(ctx))
        return std::nullopt;
    // No further than the listed length: a file that grew since is told by
    // its status after the read, without reading on to its new end.
    const auto read = feed(file.fd, ctx, buffer_.get(), 0, std::clamp<qint64>(limit, 0, qint64(expected.size)));
    if (!read)
        return std::nullopt;
    Partial p;
    p.consumed_ = *read;
    if (*read == expected.size) {
        // The whole file: its digest is final, provided the file did not
        // change while it was read.
        const auto digest = unchanged(file.fd, expected, *read) ? digestOf(ctx) : std::nullopt;
        if (!digest)
            return std::nullopt;
        p.digest_ = *digest;
        return p;
    }
    // More to come: the running state goes with the partial digest.
    Context state = emptyContext();
    if (!state || crypto().copy(state.get(), ctx) != 1)
        return std::nullopt;
    const auto digest = digestOf(ctx);
    if (!digest)
        return std::nullopt;
    p.digest_ = *digest;
    p.state_ = std::move(state);
    return p;
}

std::optional<Digest> Reader::finish(const Partial &partial, const QString &path, const Expected &expected)
{
    if (partial.whole())
        return partial.digest();
    if (partial.consumed() > expected.size)
        return std::nullopt;
    Fd file(open(path));
    auto *running = static_cast<EVP_MD_CTX *>(scratch_.get());
    const auto *begun = static_cast<const EVP_MD_CTX *>(partial.state_.get());
    if (file.fd < 0 || !isExpected(file.fd, expected) || !running || crypto().copy(running, begun) != 1)
        return std::nullopt;
    if (expected.size - partial.consumed() >= kSequentialFrom)
        ::posix_fadvise(file.fd, off_t(partial.consumed()), 0, POSIX_FADV_SEQUENTIAL);
    const auto read =
        feed(file.fd, running, buffer_.get(), partial.consumed(), qint64(expected.size - partial.consumed()));
    if (!read || !unchanged(file.fd, expected, partial.consumed() + *read))
        return std::nullopt;
    return digestOf(running);
}

} // namespace Platform::FileHash
