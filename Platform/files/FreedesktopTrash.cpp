#include "Platform/files/FreedesktopTrash.h"

#include "Platform/base/UniqueFd.h"

#include <QDir>
#include <QFile>

#include <fcntl.h>
#include <limits.h>
#include <linux/openat2.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <optional>
#include <utility>

namespace Platform {

namespace {

constexpr int kMaxNameAttempts = 10000;
const QByteArray kInfoSuffix = QByteArrayLiteral(".trashinfo");

FreedesktopTrash::Failure failure(const QString &reason) { return {reason}; }

FreedesktopTrash::Failure errnoFailure(int err)
{
    const char *text = ::strerrordesc_np(err);
    return {text ? QString::fromUtf8(text) : QStringLiteral("Error %1").arg(err)};
}

// Which mount a file lives on. Two paths can be renamed into each other only
// when both the device and the mount agree (a bind mount of the same device
// still refuses renames across it).
struct MountKey {
    dev_t device = 0;
    quint64 mountId = 0;
    bool hasMountId = false;

    bool sameAs(const MountKey &other) const
    {
        if (device != other.device)
            return false;
        return !(hasMountId && other.hasMountId) || mountId == other.mountId;
    }
};

std::optional<MountKey> mountOf(int dirFd, const char *path, int flags)
{
    struct statx stx {};
    if (::statx(dirFd, path, flags, STATX_TYPE | STATX_MNT_ID, &stx) != 0)
        return std::nullopt;
    MountKey key;
    key.device = makedev(stx.stx_dev_major, stx.stx_dev_minor);
    key.hasMountId = (stx.stx_mask & STATX_MNT_ID) != 0;
    key.mountId = stx.stx_mnt_id;
    return key;
}

std::optional<MountKey> mountOf(const QByteArray &path) { return mountOf(AT_FDCWD, path.constData(), 0); }

QByteArray parentOf(const QByteArray &path)
{
    const qsizetype slash = path.lastIndexOf('/');
    return slash <= 0 ? QByteArrayLiteral("/") : path.left(slash);
}

QByteArray joined(const QByteArray &folder, const QByteArray &name)
{
    return folder.endsWith('/') ? folder + name : folder + '/' + name;
}

// The mount of the nearest existing ancestor-or-self of `path`: where the
// home trash will live, without creating it just to find out.
std::optional<MountKey> mountOfNearestExisting(QByteArray path)
{
    for (;;) {
        if (auto key = mountOf(path))
            return key;
        if (errno != ENOENT || path == "/")
            return std::nullopt;
        path = parentOf(path);
    }
}

// The top folder of the mount that holds `folder` (a resolved path).
QByteArray mountTop(const QByteArray &folder, const MountKey &mount)
{
    QByteArray top = folder;
    while (top != "/") {
        const QByteArray up = parentOf(top);
        const auto key = mountOf(up);
        if (!key || !key->sameAs(mount))
            break;
        top = up;
    }
    return top;
}

// mkdir -p; folders this creates get 0700.
bool ensureFolder(const QByteArray &path)
{
    struct stat st {};
    if (::stat(path.constData(), &st) == 0)
        return S_ISDIR(st.st_mode);
    if (errno != ENOENT || path == "/")
        return false;
    if (!ensureFolder(parentOf(path)))
        return false;
    return ::mkdir(path.constData(), 0700) == 0 || errno == EEXIST;
}

// Opens the subfolder `name` of `parentFd`, creating it 0700 when missing.
// With `mustOwn`, a symbolic link or a folder of another user is refused: on
// a shared file system anyone could have planted it.
UniqueFd openSubfolder(int parentFd, const char *name, bool mustOwn, quint32 uid)
{
    if (::mkdirat(parentFd, name, 0700) != 0 && errno != EEXIST)
        return UniqueFd();
    UniqueFd fd(::openat(parentFd, name, O_RDONLY | O_DIRECTORY | O_CLOEXEC | (mustOwn ? O_NOFOLLOW : 0)));
    if (!fd.valid())
        return fd;
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0 || !S_ISDIR(st.st_mode) || (mustOwn && st.st_uid != uid)) {
        errno = EACCES;
        return UniqueFd();
    }
    return fd;
}

struct TrashFolder {
    QByteArray path;
    UniqueFd root;
    UniqueFd files;
    UniqueFd info;
};

bool openFilesAndInfo(TrashFolder &trash, bool mustOwn, quint32 uid)
{
    trash.files = openSubfolder(trash.root.get(), "files", mustOwn, uid);
    if (!trash.files.valid())
        return false;
    trash.info = openSubfolder(trash.root.get(), "info", mustOwn, uid);
    return trash.info.valid();
}

// The home trash and its files/ and info/ are the user's own real folders:
// a link there would send the items, and later an emptying of the Trash,
// wherever it leads.
std::optional<TrashFolder> openHomeTrash(const QByteArray &path, quint32 uid)
{
    if (!ensureFolder(parentOf(path)))
        return std::nullopt;
    UniqueFd parent(::open(parentOf(path).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!parent.valid())
        return std::nullopt;
    const QByteArray name = path.mid(path.lastIndexOf('/') + 1);
    TrashFolder trash{path, openSubfolder(parent.get(), name.constData(), true, uid), UniqueFd(), UniqueFd()};
    if (!trash.root.valid() || !openFilesAndInfo(trash, true, uid))
        return std::nullopt;
    return trash;
}

// The shared `$top/.Trash/<uid>`, used only when `.Trash` is a real folder
// with the sticky bit; otherwise `$top/.Trash-<uid>`.
std::optional<TrashFolder> openTopTrash(const QByteArray &top, quint32 uid)
{
    const QByteArray uidText = QByteArray::number(uid);
    UniqueFd topFd(::open(top.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!topFd.valid())
        return std::nullopt;

    struct stat st {};
    if (::fstatat(topFd.get(), ".Trash", &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(st.st_mode) &&
        (st.st_mode & S_ISVTX)) {
        UniqueFd shared(::openat(topFd.get(), ".Trash", O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (shared.valid()) {
            TrashFolder trash{joined(top, ".Trash/" + uidText),
                              openSubfolder(shared.get(), uidText.constData(), true, uid), UniqueFd(), UniqueFd()};
            if (trash.root.valid() && openFilesAndInfo(trash, true, uid))
                return trash;
        }
    }

    const QByteArray own = ".Trash-" + uidText;
    TrashFolder trash{joined(top, own), openSubfolder(topFd.get(), own.constData(), true, uid), UniqueFd(), UniqueFd()};
    if (!trash.root.valid() || !openFilesAndInfo(trash, true, uid))
        return std::nullopt;
    return trash;
}

// "stem.N.ext" for the Nth attempt, shortened (on a UTF-8 boundary) so the
// matching .trashinfo name stays within NAME_MAX.
QByteArray candidateName(const QByteArray &base, int attempt)
{
    QByteArray stem = base;
    QByteArray ext;
    const qsizetype dot = base.lastIndexOf('.');
    if (dot > 0 && dot < base.size() - 1) {
        stem = base.left(dot);
        ext = base.mid(dot);
    }
    const QByteArray number = attempt > 1 ? "." + QByteArray::number(attempt) : QByteArray();
    const qsizetype limit = NAME_MAX - kInfoSuffix.size();
    if (stem.size() + number.size() + ext.size() > limit) {
        if (number.size() + ext.size() >= limit - 8) { // an absurd extension: treat it as part of the stem
            stem = base;
            ext.clear();
        }
        stem.truncate(std::max<qsizetype>(1, limit - number.size() - ext.size()));
        while (stem.size() > 1 && (static_cast<unsigned char>(stem.back()) & 0xC0) == 0x80)
            stem.chop(1);
        if (stem.size() > 1 && (static_cast<unsigned char>(stem.back()) & 0xC0) == 0xC0)
            stem.chop(1); // a lead byte whose continuation was cut off
    }
    return stem + number + ext;
}

// Opens the absolute, resolved `folder` one component at a time; a component
// that is (or has become) a link fails with ELOOP.
UniqueFd openWithoutLinks(const QByteArray &folder)
{
    UniqueFd fd(::open("/", O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (!fd.valid())
        return fd;
    for (const QByteArray &part : folder.split('/')) {
        if (part.isEmpty())
            continue;
        UniqueFd next(::openat(fd.get(), part.constData(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (!next.valid()) {
            const int err = errno;
            struct stat st {};
            const bool isLink =
                ::fstatat(fd.get(), part.constData(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode);
            fd.reset();
            errno = isLink ? ELOOP : err;
            return fd;
        }
        fd = std::move(next);
    }
    return fd;
}

bool sameMount(int a, int b)
{
    const auto ma = mountOf(a, "", AT_EMPTY_PATH);
    const auto mb = mountOf(b, "", AT_EMPTY_PATH);
    return ma && mb && ma->sameAs(*mb);
}

// Opens the folder `names` leads to below `rootFd`, never through a link and
// never into another mount. One openat2 call where the kernel has it, else
// one name at a time. A link fails with ELOOP (or ENOTDIR), a mount crossed
// with EXDEV.
UniqueFd openBeneath(int rootFd, const QList<QByteArray> &names)
{
    if (names.isEmpty())
        return UniqueFd(::fcntl(rootFd, F_DUPFD_CLOEXEC, 0));
#ifdef SYS_openat2
    struct open_how how {};
    how.flags = O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
    how.resolve = RESOLVE_BENEATH | RESOLVE_NO_SYMLINKS | RESOLVE_NO_MAGICLINKS | RESOLVE_NO_XDEV;
    const QByteArray relative = names.join('/');
    const long opened = ::syscall(SYS_openat2, rootFd, relative.constData(), &how, sizeof how);
    if (opened >= 0)
        return UniqueFd(int(opened));
    // Not there, or filtered away: the same rules, one name at a time.
    if (errno != ENOSYS && errno != EPERM)
        return UniqueFd();
#endif
    UniqueFd fd(::fcntl(rootFd, F_DUPFD_CLOEXEC, 0));
    for (const QByteArray &name : names) {
        if (!fd.valid())
            return fd;
        UniqueFd next(::openat(fd.get(), name.constData(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (!next.valid())
            return next;
        if (!sameMount(fd.get(), next.get())) {
            errno = EXDEV;
            return UniqueFd();
        }
        fd = std::move(next);
    }
    return fd;
}

// Where the folder behind `fd` is now, as the kernel knows it rather than as
// any name says. Nothing for a folder that was removed.
std::optional<QByteArray> pathOf(int fd)
{
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISDIR(st.st_mode) || st.st_nlink == 0)
        return std::nullopt;
    char buffer[PATH_MAX];
    const QByteArray link = "/proc/self/fd/" + QByteArray::number(fd);
    const ssize_t n = ::readlink(link.constData(), buffer, sizeof buffer);
    if (n <= 0 || size_t(n) >= sizeof buffer || buffer[0] != '/')
        return std::nullopt;
    return QByteArray(buffer, n);
}

bool writeAll(int fd, const QByteArray &bytes)
{
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.constData() + done, size_t(bytes.size() - done));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        done += n;
    }
    return true;
}

bool isListed(int folderFd, const QByteArray &name, const FileIdentity &listed)
{
    struct stat st {};
    return ::fstatat(folderFd, name.constData(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
           quint64(st.st_dev) == listed.device && quint64(st.st_ino) == listed.inode;
}

// Another file took the item's name between the last look and the rename:
// it goes back under that name, never replacing anything, and its
// .trashinfo goes. Should the name have been taken again meanwhile, it
// stays in the Trash with its .trashinfo, from where it can be restored.
FreedesktopTrash::Failure putBack(const TrashFolder &trash, const QByteArray &trashName, const QByteArray &infoName,
                                  const FreedesktopTrash::Item &item)
{
    if (::renameat2(trash.files.get(), trashName.constData(), item.folder.get(), item.name.constData(),
                    RENAME_NOREPLACE) != 0)
        return failure(QStringLiteral("Another file took its name while it moved, and is in the Trash as %1.")
                           .arg(QFile::decodeName(trashName)));
    ::unlinkat(trash.info.get(), infoName.constData(), 0);
    return failure(QStringLiteral("It has been replaced since it was listed."));
}

} // namespace

FreedesktopTrash::FreedesktopTrash(Paths paths, quint32 uid) : paths_(std::move(paths)), uid_(uid) {}

QString FreedesktopTrash::homeTrash() const { return paths_.dataHome + QStringLiteral("/Trash"); }

QByteArray FreedesktopTrash::infoText(const QByteArray &absolutePath, const QDateTime &deletionDate)
{
    return QByteArrayLiteral("[Trash Info]\nPath=") + absolutePath.toPercentEncoding("/") +
           QByteArrayLiteral("\nDeletionDate=") +
           deletionDate.toLocalTime().toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss")).toLatin1() + '\n';
}

QString FreedesktopTrash::Item::path() const { return QFile::decodeName(joined(folderPath, name)); }

FreedesktopTrash::Held FreedesktopTrash::hold(const MoveRoot &root)
{
    const Failure changed{QStringLiteral("Its folder has changed since it was listed; look again.")};
    if (!root.valid())
        return changed;
    // The path as shown must still resolve to where it did, and the folder
    // there must be the one found: a folder renamed or swapped for a link
    // since (here or anywhere above) fails, never redirects.
    char resolved[PATH_MAX];
    if (!::realpath(QFile::encodeName(root.path).constData(), resolved) || root.resolved != resolved)
        return changed;
    UniqueFd folder = openWithoutLinks(root.resolved);
    struct stat st {};
    if (!folder.valid() || ::fstat(folder.get(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_dev != root.device ||
        st.st_ino != root.inode)
        return changed;
    if (root.kind == MoveRoot::Kind::cache && isMountPoint(folder.get()))
        return failure(QStringLiteral("Another folder is mounted on its folder."));
    return HeldRoot{std::move(folder), root.path, root.kind};
}

FreedesktopTrash::Opened FreedesktopTrash::open(const HeldRoot &root, const QString &path)
{
    const Failure outside{QStringLiteral("It is not inside the folder it was found in.")};
    if (!root.folder.valid())
        return outside;
    const QString prefix = root.path.endsWith(u'/') ? root.path : root.path + u'/';
    if (!path.startsWith(prefix) || path.size() == prefix.size())
        return outside;
    // Names only: ".." or an empty name could step out of the root, or name it.
    const QList<QByteArray> names = QFile::encodeName(path.mid(prefix.size())).split('/');
    for (const QByteArray &n : names) {
        if (n.isEmpty() || n == "." || n == "..")
            return outside;
    }
    UniqueFd folder = openBeneath(root.folder.get(), names.mid(0, names.size() - 1));
    if (!folder.valid()) {
        if (errno == ELOOP || errno == ENOTDIR)
            return failure(QStringLiteral("The way to it passes through a link."));
        if (errno == EXDEV)
            return failure(QStringLiteral("The way to it crosses into another mount."));
        return errnoFailure(errno);
    }
    const std::optional<QByteArray> rootPath = pathOf(root.folder.get());
    std::optional<QByteArray> folderPath = pathOf(folder.get());
    if (!rootPath || !folderPath)
        return failure(QStringLiteral("The item's folder could not be located."));
    // A folder between renamed out of the root after it was opened.
    if (*folderPath != *rootPath && !folderPath->startsWith(joined(*rootPath, QByteArray())))
        return outside;
    // The policy judges text: bytes that do not survive the trip could be
    // judged as some other path than the one that moves.
    if (QFile::encodeName(QFile::decodeName(*folderPath)) != *folderPath)
        return failure(QStringLiteral("The item's folder has a name that is not valid text."));
    return Item{std::move(folder), std::move(*folderPath), names.last(), std::nullopt};
}

FreedesktopTrash::Outcome FreedesktopTrash::moveToTrash(const MoveRoot &root, const QString &path,
                                                        const QDateTime &deletionDate) const
{
    Held held = hold(root);
    if (const auto *failed = std::get_if<Failure>(&held))
        return *failed;
    Opened opened = open(std::get<HeldRoot>(held), path);
    if (const auto *failed = std::get_if<Failure>(&opened))
        return *failed;
    return moveToTrash(std::get<Item>(opened), deletionDate);
}

FreedesktopTrash::Outcome FreedesktopTrash::moveToTrash(const Item &item, const QDateTime &deletionDate) const
{
    if (!item.folder.valid() || !item.folderPath.startsWith('/') || item.name.isEmpty() || item.name.contains('/'))
        return failure(QStringLiteral("This item cannot be moved to the Trash."));
    const QByteArray &folder = item.folderPath;
    const QByteArray &name = item.name;
    const QByteArray itemPath = joined(folder, name);
    const int folderFd = item.folder.get();

    const auto folderMount = mountOf(folderFd, "", AT_EMPTY_PATH);
    const auto itemMount = mountOf(folderFd, name.constData(), AT_SYMLINK_NOFOLLOW);
    if (!itemMount || !folderMount)
        return errnoFailure(errno);
    if (!itemMount->sameAs(*folderMount))
        return failure(QStringLiteral("A mount point cannot be moved to the Trash."));

    const QByteArray homeTrashPath = QFile::encodeName(homeTrash());
    if (!homeTrashPath.startsWith('/'))
        return failure(QStringLiteral("The home folder is unknown, so there is no Trash."));
    std::optional<TrashFolder> trash;
    const auto homeMount = mountOfNearestExisting(homeTrashPath);
    if (homeMount && homeMount->sameAs(*itemMount))
        trash = openHomeTrash(homeTrashPath, uid_);
    else
        trash = openTopTrash(mountTop(folder, *folderMount), uid_);
    if (!trash)
        return failure(QStringLiteral("The Trash for this item could not be opened."));

    // Moving the Trash, or a folder holding it, into itself can only fail.
    char trashResolved[PATH_MAX];
    if (::realpath(trash->path.constData(), trashResolved)) {
        const QByteArray t = trashResolved;
        if (t == itemPath || t.startsWith(itemPath + '/'))
            return failure(QStringLiteral("The Trash cannot be moved into itself."));
    }
    const auto filesMount = mountOf(trash->files.get(), "", AT_EMPTY_PATH);
    if (!filesMount || !filesMount->sameAs(*itemMount))
        return failure(
            QStringLiteral("The item is on another file system than its Trash, and items are never copied."));

    const QByteArray info = infoText(itemPath, deletionDate);
    for (int attempt = 1; attempt <= kMaxNameAttempts; ++attempt) {
        const QByteArray trashName = candidateName(name, attempt);
        const QByteArray infoName = trashName + kInfoSuffix;
        UniqueFd infoFd(::openat(trash->info.get(), infoName.constData(),
                                 O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
        if (!infoFd.valid()) {
            if (errno == EEXIST)
                continue;
            return errnoFailure(errno);
        }
        const bool written = writeAll(infoFd.get(), info);
        const int writeError = errno;
        infoFd = UniqueFd();
        if (!written) {
            ::unlinkat(trash->info.get(), infoName.constData(), 0);
            return errnoFailure(writeError);
        }
        if (::renameat2(folderFd, name.constData(), trash->files.get(), trashName.constData(), RENAME_NOREPLACE) == 0) {
            if (item.listed && !isListed(trash->files.get(), trashName, *item.listed))
                return putBack(*trash, trashName, infoName, item);
            return Moved{QFile::decodeName(joined(trash->path, "files/" + trashName)),
                         QFile::decodeName(joined(trash->path, "info/" + infoName))};
        }
        const int renameError = errno;
        ::unlinkat(trash->info.get(), infoName.constData(), 0);
        if (renameError == EEXIST)
            continue;
        if (renameError == EXDEV)
            return failure(
                QStringLiteral("The item is on another file system than its Trash, and items are never copied."));
        return errnoFailure(renameError);
    }
    return failure(QStringLiteral("No free name was found in the Trash."));
}

} // namespace Platform
