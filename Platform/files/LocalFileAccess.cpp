/*
 * Answers questions about the local disk with POSIX calls: what a folder lists, whether a path
 * exists or is a link, a file's first bytes, and a walk of a whole tree. The walk is depth-first
 * and lazy: it keeps a stack of folder listings and reads a subfolder only when the caller asks
 * for the entry after it, which leaves room for skipDescendants() in between.
 */
#include "Platform/files/LocalFileAccess.h"

#include "Platform/files/WholeFile.h"

#include <QFile>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <vector>

namespace Platform {

namespace {

QByteArray encoded(const QString &path) { return QFile::encodeName(path); }

std::optional<QStringList> listNames(const QString &path)
{
    DIR *dir = ::opendir(encoded(path).constData());
    if (!dir)
        return std::nullopt;
    QStringList names;
    while (dirent *e = ::readdir(dir)) {
        const char *n = e->d_name;
        // Only "." and ".." are dropped here; other dot names stay in the listing, and the walk
        // leaves them out itself.
        if (n[0] == '.' && (n[1] == 0 || (n[1] == '.' && n[2] == 0)))
            continue;
        names << QFile::decodeName(n);
    }
    ::closedir(dir);
    return names;
}

class LocalEnumerator final : public Core::FileAccess::Enumerator {
public:
    explicit LocalEnumerator(QString root) { pushFolder(root); }

    bool valid() const { return !stack_.empty(); }

    std::optional<Core::FileAccess::Entry> next() override
    {
        // The folder returned by the previous call is listed only now, so skipDescendants() has to
        // come before this call. Its children are then returned ahead of its remaining siblings.
        if (pendingDescend_) {
            pushFolder(*pendingDescend_);
            pendingDescend_.reset();
        }
        while (!stack_.empty()) {
            Level &top = stack_.back();
            if (top.index >= top.names.size()) {
                stack_.pop_back();
                continue;
            }
            const QString name = top.names[top.index++];
            if (name.startsWith(u'.'))
                continue;
            const QString path = top.folder + u'/' + name;
            struct stat st {};
            // A link to a folder counts as a link, not a directory, so the walk never descends
            // through one and cannot loop. A name that vanished since the listing is passed over.
            if (::lstat(encoded(path).constData(), &st) != 0)
                continue;
            Core::FileAccess::Entry entry;
            entry.path = path;
            entry.name = name;
            entry.isDirectory = S_ISDIR(st.st_mode);
            entry.modified = Core::Date{double(st.st_mtim.tv_sec) + double(st.st_mtim.tv_nsec) / 1e9};
            if (entry.isDirectory && !LocalFileAccess::isPackageName(name))
                pendingDescend_ = path;
            return entry;
        }
        return std::nullopt;
    }

    void skipDescendants() override { pendingDescend_.reset(); }

private:
    struct Level {
        QString folder;
        QStringList names;
        qsizetype index = 0;
    };

    void pushFolder(const QString &folder)
    {
        // An unreadable folder adds no level. For the root that makes valid() false and
        // enumerator() return null; deeper down the walk goes on with the siblings. An empty but
        // readable root still counts as valid.
        if (auto names = listNames(folder))
            stack_.push_back(Level{folder, *names, 0});
    }

    std::vector<Level> stack_;
    std::optional<QString> pendingDescend_;
};

} // namespace

std::optional<QStringList> LocalFileAccess::contentsOfDirectory(const QString &path) const { return listNames(path); }

bool LocalFileAccess::fileExists(const QString &path, bool *isDirectory) const
{
    struct stat st {};
    // Links are followed, so a dangling one does not exist here although isSymbolicLink() is true
    // for it.
    const bool ok = ::stat(encoded(path).constData(), &st) == 0;
    if (isDirectory)
        *isDirectory = ok && S_ISDIR(st.st_mode);
    return ok;
}

bool LocalFileAccess::isSymbolicLink(const QString &path) const
{
    struct stat st {};
    return ::lstat(encoded(path).constData(), &st) == 0 && S_ISLNK(st.st_mode);
}

std::optional<QByteArray> LocalFileAccess::contents(const QString &path, qint64 maxBytes) const
{
    return WholeFile::readRegular(path, qsizetype(std::max<qint64>(maxBytes, 0)), WholeFile::Overlong::cut);
}

std::unique_ptr<Core::FileAccess::Enumerator> LocalFileAccess::enumerator(const QString &root) const
{
    auto e = std::make_unique<LocalEnumerator>(root);
    if (!e->valid())
        return nullptr;
    return e;
}

bool LocalFileAccess::isPackageName(const QString &name) { return name.endsWith(QStringLiteral(".app")); }

} // namespace Platform
