#include "Platform/files/WholeFile.h"

#include "Platform/base/UniqueFd.h"

#include <QFile>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <limits>

namespace Platform::WholeFile {

namespace {
constexpr qsizetype firstChunk = 4096;
} // namespace

namespace {
// Fills `into` from offset 0 with `readSome(buffer, size, offset)`; with
// `shortReadEnds`, a read that returns less than asked for is the last.
template <typename ReadSome>
bool fill(QByteArray &into, qsizetype limit, bool shortReadEnds, ReadSome readSome)
{
    limit = std::max<qsizetype>(limit, 0);
    qsizetype length = 0;
    // A reused buffer keeps its size, but never past this read's limit.
    into.resize(std::clamp(into.size(), std::min(firstChunk, limit), limit));
    for (;;) {
        if (length == into.size()) {
            if (into.size() >= limit)
                break;
            into.resize(std::min(into.size() * 2, limit));
        }
        const ssize_t n = readSome(into.data() + length, size_t(into.size() - length), off_t(length));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            into.truncate(0);
            return false;
        }
        if (n == 0)
            break;
        length += n;
        if (shortReadEnds && n < into.size() - (length - n))
            break;
    }
    into.truncate(length);
    return true;
}
} // namespace

namespace {
bool readFrom(int fd, QByteArray &into, qsizetype limit, bool shortReadEnds)
{
    return fill(into, limit, shortReadEnds, [fd](char *at, size_t size, off_t) { return ::read(fd, at, size); });
}

bool readAgain(int fd, QByteArray &into, qsizetype limit, bool shortReadEnds)
{
    return fill(into, limit, shortReadEnds,
                [fd](char *at, size_t size, off_t offset) { return ::pread(fd, at, size, offset); });
}

bool readAt(int dirFd, const char *name, QByteArray &into, qsizetype limit, bool shortReadEnds)
{
    const UniqueFd fd(::openat(dirFd, name, O_RDONLY | O_CLOEXEC | O_NOCTTY));
    if (!fd.valid()) {
        into.truncate(0);
        return false;
    }
    return readFrom(fd.get(), into, limit, shortReadEnds);
}
} // namespace

bool readFrom(int fd, QByteArray &into, qsizetype limit) { return readFrom(fd, into, limit, false); }

bool readAgain(int fd, QByteArray &into, qsizetype limit) { return readAgain(fd, into, limit, false); }

bool readAt(int dirFd, const char *name, QByteArray &into, qsizetype limit)
{
    return readAt(dirFd, name, into, limit, false);
}

bool readRecordAt(int dirFd, const char *name, QByteArray &into, qsizetype limit)
{
    return readAt(dirFd, name, into, limit, true);
}

bool rereadRecord(int fd, QByteArray &into, qsizetype limit) { return readAgain(fd, into, limit, true); }

std::optional<QByteArray> read(const QString &path, qsizetype limit)
{
    QByteArray data;
    if (!readAt(AT_FDCWD, QFile::encodeName(path).constData(), data, limit))
        return std::nullopt;
    return data;
}

namespace {
// Opens for reading the very file a path descriptor names, by its link in
// /proc/self/fd: the path is not looked up again, so nothing put in its
// place meanwhile is opened instead.
UniqueFd reopenForReading(const UniqueFd &where, const struct stat &seen)
{
    char link[40];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", where.get());
    UniqueFd fd(::open(link, O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
    struct stat st {};
    if (!fd.valid() || ::fstat(fd.get(), &st) != 0 || st.st_dev != seen.st_dev || st.st_ino != seen.st_ino)
        return {};
    return fd;
}
} // namespace

std::optional<QByteArray> readRegular(const QString &path, qsizetype limit, Overlong overlong, Links links)
{
    // The type is judged on a path descriptor, which opens nothing: opening
    // a device for reading can act on it (rewind a tape, hang up a line),
    // and opening a FIFO can be what its writer is waiting for. Only a
    // regular file is opened for reading, and it is that same file.
    const int pathFlags = O_PATH | O_CLOEXEC | (links == Links::refuse ? O_NOFOLLOW : 0);
    const UniqueFd where(::open(QFile::encodeName(path).constData(), pathFlags));
    struct stat st {};
    if (!where.valid() || ::fstat(where.get(), &st) != 0 || !S_ISREG(st.st_mode))
        return std::nullopt;
    const UniqueFd fd = reopenForReading(where, st);
    if (!fd.valid())
        return std::nullopt;
    if (overlong == Overlong::refuse && st.st_size > limit)
        return std::nullopt;
    // The file may grow while it is read: one byte past the limit tells.
    const qsizetype cap =
        overlong == Overlong::refuse && limit < std::numeric_limits<qsizetype>::max() ? limit + 1 : limit;
    QByteArray data(std::clamp<qsizetype>(qsizetype(st.st_size) + 1, 0, cap), Qt::Uninitialized);
    if (!readFrom(fd.get(), data, cap))
        return std::nullopt;
    if (data.size() > limit)
        return std::nullopt;
    return data;
}

} // namespace Platform::WholeFile
