#include "Platform/files/MoveRoot.h"

#include "Platform/base/UniqueFd.h"

#include <QFile>
#include <QStringList>

#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace Platform {

namespace {

struct MountOf {
    dev_t device = 0;
    quint64 mountId = 0;
    bool hasMountId = false;
    bool knowsRoot = false; // the kernel said whether it is a mount's top
    bool isRoot = false;
};

bool mountOf(int dirFd, const char *path, int flags, MountOf &out)
{
    struct statx stx {};
    if (::statx(dirFd, path, flags, STATX_TYPE | STATX_MNT_ID, &stx) != 0)
        return false;
    out.device = makedev(stx.stx_dev_major, stx.stx_dev_minor);
    out.hasMountId = (stx.stx_mask & STATX_MNT_ID) != 0;
    out.mountId = stx.stx_mnt_id;
    out.knowsRoot = (stx.stx_attributes_mask & STATX_ATTR_MOUNT_ROOT) != 0;
    out.isRoot = (stx.stx_attributes & STATX_ATTR_MOUNT_ROOT) != 0;
    return true;
}

} // namespace

MoveRoot MoveRoot::at(const QString &path, Kind kind)
{
    MoveRoot root;
    root.path = path;
    root.kind = kind;
    // No "." or ".." to step around: the path names the folder as shown.
    const QStringList names = path.split(u'/', Qt::SkipEmptyParts);
    if (!path.startsWith(u'/') || names.contains(QStringLiteral(".")) || names.contains(QStringLiteral("..")))
        return root;
    // One open: the folder recorded and where it is are read from the same
    // descriptor, so a swap between two looks cannot pair one folder's place
    // with another's identity.
    const UniqueFd fd(::open(QFile::encodeName(path).constData(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    struct stat st {};
    if (!fd.valid() || ::fstat(fd.get(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_nlink == 0)
        return root;
    char buffer[PATH_MAX];
    const QByteArray link = "/proc/self/fd/" + QByteArray::number(fd.get());
    const ssize_t n = ::readlink(link.constData(), buffer, sizeof buffer);
    if (n <= 0 || size_t(n) >= sizeof buffer || buffer[0] != '/')
        return root;
    root.resolved = QByteArray(buffer, n);
    root.device = st.st_dev;
    root.inode = st.st_ino;
    return root;
}

std::optional<FileIdentity> FileIdentity::of(const QString &path)
{
    struct stat st {};
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0)
        return std::nullopt;
    return FileIdentity{quint64(st.st_dev), quint64(st.st_ino)};
}

bool isMountPoint(int fd)
{
    MountOf self;
    if (!mountOf(fd, "", AT_EMPTY_PATH, self))
        return false;
    if (self.knowsRoot)
        return self.isRoot;
    // Older kernels: a folder whose mount differs from its parent's.
    MountOf parent;
    if (!mountOf(fd, "..", 0, parent))
        return false;
    if (self.device != parent.device)
        return true;
    return self.hasMountId && parent.hasMountId && self.mountId != parent.mountId;
}

bool isMountPoint(const QString &path)
{
    const UniqueFd fd(::open(QFile::encodeName(path).constData(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    return fd.valid() && isMountPoint(fd.get());
}

} // namespace Platform
