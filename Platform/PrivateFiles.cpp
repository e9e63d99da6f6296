#include "Platform/PrivateFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Platform::PrivateFiles {

namespace {
bool ensureFolder(const QByteArray &path)
{
    struct stat st {};
    if (::stat(path.constData(), &st) == 0)
        return S_ISDIR(st.st_mode);
    if (errno != ENOENT)
        return false;
    const qsizetype slash = path.lastIndexOf('/');
    if (slash > 0 && !ensureFolder(path.left(slash)))
        return false;
    return ::mkdir(path.constData(), 0700) == 0 || errno == EEXIST;
}
} // namespace

bool makeFolder(const QString &path)
{
    if (!QDir::isAbsolutePath(path))
        return false;
    return ensureFolder(QFile::encodeName(QDir::cleanPath(path)));
}

bool writeAtomically(const QString &path, const QByteArray &data)
{
    // The new content goes to a fresh file beside the target, which then
    // replaces the target's directory entry. Unlike QSaveFile this never
    // follows a symbolic link planted at the path: the link itself is
    // replaced, and whatever it pointed to is left alone.
    const QFileInfo info(path);
    QByteArray temp = QFile::encodeName(info.path() + QStringLiteral("/.") + info.fileName() + QStringLiteral(".XXXXXX"));
    const int fd = ::mkostemp(temp.data(), O_CLOEXEC);
    if (fd < 0)
        return false;
    qsizetype written = 0;
    while (written < data.size()) {
        const ssize_t n = ::write(fd, data.constData() + written, size_t(data.size() - written));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        written += n;
    }
    const bool ok = written == data.size() && ::fsync(fd) == 0;
    if (::close(fd) != 0 || !ok || ::rename(temp.constData(), QFile::encodeName(path).constData()) != 0) {
        ::unlink(temp.constData()); // our own half-written temporary, never the target
        return false;
    }
    return true;
}

std::optional<QByteArray> readRegularFile(const QString &path, qint64 maxBytes)
{
    const QByteArray name = QFile::encodeName(path);
    // Non-blocking, so that opening a FIFO planted at the path returns at once.
    const int fd = ::open(name.constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0)
        return std::nullopt;
    std::optional<QByteArray> result;
    struct stat st {};
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size <= maxBytes) {
        // The file may still grow while it is read: never take more than
        // the limit plus one byte, and refuse it if that byte arrives.
        QByteArray data;
        data.resize(qsizetype(st.st_size) + 1);
        qsizetype filled = 0;
        bool failed = false;
        while (filled < data.size()) {
            const ssize_t n = ::read(fd, data.data() + filled, size_t(data.size() - filled));
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0) {
                failed = true;
                break;
            }
            if (n == 0)
                break;
            filled += n;
            if (filled == data.size() && filled <= maxBytes)
                data.resize(std::min<qint64>(maxBytes + 1, qint64(data.size()) * 2));
        }
        if (!failed && filled <= maxBytes) {
            data.resize(filled);
            result = std::move(data);
        }
    }
    ::close(fd);
    return result;
}

} // namespace Platform::PrivateFiles
