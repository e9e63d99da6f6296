#include "Platform/files/PrivateFiles.h"

#include "Platform/base/UniqueFd.h"
#include "Platform/files/WholeFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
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
    QByteArray temp =
        QFile::encodeName(info.path() + QStringLiteral("/.") + info.fileName() + QStringLiteral(".XXXXXX"));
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
    return WholeFile::readRegular(path, qsizetype(std::max<qint64>(maxBytes, 0)), WholeFile::Overlong::refuse);
}

namespace {
// Drops the group and other bits of a descriptor's file when we own it.
bool restrictToOwner(int fd, mode_t keep)
{
    struct stat st {};
    if (::fstat(fd, &st) != 0 || st.st_uid != ::geteuid())
        return false;
    if ((st.st_mode & 077) == 0)
        return true;
    return ::fchmod(fd, st.st_mode & keep) == 0;
}
} // namespace

std::optional<QString> preparePrivateFolder(const QString &path)
{
    const QString shown = QDir::toNativeSeparators(path);
    if (!makeFolder(path))
        return QStringLiteral("The folder %1 cannot be created.").arg(shown);
    // Judged on the open folder, so what is checked is what is tightened.
    const UniqueFd fd(::open(QFile::encodeName(path).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NONBLOCK));
    struct stat st {};
    if (!fd.valid() || ::fstat(fd.get(), &st) != 0 || !S_ISDIR(st.st_mode))
        return QStringLiteral("The folder %1 cannot be opened.").arg(shown);
    if (st.st_uid != ::geteuid())
        return QStringLiteral("The folder %1 belongs to another user.").arg(shown);
    // Group write through the user's own group (a umask of 002 with a group
    // per user) is tightened below; through any other group it is refused.
    const bool othersWrite = (st.st_mode & S_IWOTH) != 0 || ((st.st_mode & S_IWGRP) != 0 && st.st_gid != ::getegid());
    if (othersWrite)
        return QStringLiteral("The folder %1 can be changed by other users.").arg(shown);
    if ((st.st_mode & 077) != 0 && ::fchmod(fd.get(), st.st_mode & 0700) != 0)
        return QStringLiteral("The folder %1 cannot be made private.").arg(shown);
    return std::nullopt;
}

bool makePrivate(const QString &folder, const QString &path)
{
    if (preparePrivateFolder(folder))
        return false;
    bool ok = true;
    const QByteArray file = QFile::encodeName(path);
    const int fd = ::open(file.constData(), O_RDONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK | O_NOCTTY, 0600);
    if (fd < 0)
        return false;
    struct stat st {};
    ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && restrictToOwner(fd, 0600) && ok;
    ::close(fd);
    return ok;
}

} // namespace Platform::PrivateFiles
