#include "Platform/files/FileWalk.h"

#include "Platform/base/Processors.h"

#include <QFile>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <unordered_set>
#include <utility>
#include <vector>

namespace Platform::FileWalk {

namespace {

// Deeper than this, folders are opened by path (and checked to be the folder
// the listing showed) instead of holding one descriptor per level.
constexpr int kMaxHeldDepth = 128;
constexpr int kFolderFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK;

Core::Date dateOf(const struct timespec &ts) { return Core::Date{double(ts.tv_sec) + double(ts.tv_nsec) / 1e9}; }

bool isDotOrDotDot(const char *n) { return n[0] == '.' && (n[1] == '\0' || (n[1] == '.' && n[2] == '\0')); }

// An open folder shared by the subfolders still waiting to be opened from it.
struct Descriptor {
    int fd = -1;
    explicit Descriptor(int f) : fd(f) {}
    ~Descriptor()
    {
        if (fd >= 0)
            ::close(fd);
    }
    Descriptor(const Descriptor &) = delete;
    Descriptor &operator=(const Descriptor &) = delete;
};
using DescriptorRef = std::shared_ptr<Descriptor>;

struct Listing;

struct Pending {
    DescriptorRef parent; // null: open by path
    std::string name;
    std::string path;
    ino_t inode = 0; // checked when opened by path
    int depth = 0;   // of the folder itself; the root's children are at 1
    Listing *listing = nullptr;
};

// What one folder held, filled by the thread that listed it: its files in
// listing order, their entries made there and then (making a hundred
// thousand paths is work that the listing threads share), then its
// subfolders' listings in listing order.
struct Listing {
    std::string path; // of the folder
    QList<File> files;
    std::vector<bool> linked; // of each file: it has other names
    std::vector<Listing *> subfolders;
};

struct Identity {
    dev_t device = 0;
    std::optional<quint64> mount;
};

std::optional<quint64> mountIdOf(int fd)
{
    struct statx sx {};
    if (::statx(fd, "", AT_EMPTY_PATH | AT_STATX_SYNC_AS_STAT, STATX_MNT_ID, &sx) != 0)
        return std::nullopt;
    if (!(sx.stx_mask & STATX_MNT_ID))
        return std::nullopt;
    return sx.stx_mnt_id;
}

// Folders are listed on several threads at once (listing is mostly waiting
// for the kernel's status of each entry); the result is put together
// afterwards in the order one thread walking depth first would have met the
// files: a folder's own files, then each subfolder's in listing order. The
// first name of a file with several names is the first in that order.
class Walker {
public:
    Walker(const Options &options, std::stop_token stop) : options_(options), stop_(std::move(stop))
    {
        for (const QString &n : options.skippedNames)
            skippedNames_.insert(QFile::encodeName(n).toStdString());
        skippedNames_.insert(".Trash-" + std::to_string(::getuid()));
        for (const QString &folder : options.skippedFolders) {
            struct stat st {};
            if (::stat(QFile::encodeName(folder).constData(), &st) == 0 && S_ISDIR(st.st_mode))
                skippedFolders_.insert({st.st_dev, st.st_ino});
        }
    }

    QList<File> run(const QString &root)
    {
        const QByteArray native = QFile::encodeName(root);
        if (native.isEmpty())
            return {};
        const int fd = ::open(native.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NONBLOCK);
        if (fd < 0)
            return {};
        auto rootRef = std::make_shared<Descriptor>(fd);
        struct stat st {};
        if (::fstat(fd, &st) != 0)
            return {};
        root_ = Identity{st.st_dev, mountIdOf(fd)};
        std::string prefix = native.toStdString();
        while (prefix.size() > 1 && prefix.back() == '/')
            prefix.pop_back();
        if (prefix == "/")
            prefix.clear();

        Listing &top = listings_.emplace_back();
        listFolder(rootRef, prefix, 0, &top);
        rootRef.reset();
        {
            // Helpers only where there is more than one folder to list.
            const size_t helpers = pending_.size() > 1 ? Platform::Processors::readers() - 1 : 0;
            std::vector<std::jthread> threads;
            for (size_t t = 0; t < helpers; ++t)
                threads.emplace_back([this] { work(); });
            work();
        }
        return gathered(top);
    }

private:
    // Lists pending folders until none is left and no other thread is
    // listing one (which could add more), or the walk was stopped.
    void work()
    {
        std::unique_lock lock(mutex_);
        for (;;) {
            changed_.wait(lock, [&] { return !pending_.empty() || listing_ == 0 || stopped_; });
            if (pending_.empty() || stopped_)
                break;
            Pending next = std::move(pending_.back());
            pending_.pop_back();
            ++listing_;
            lock.unlock();
            if (auto folder = open(next))
                listFolder(folder, next.path, next.depth, next.listing);
            lock.lock();
            --listing_;
            changed_.notify_all();
        }
        changed_.notify_all();
    }

    DescriptorRef open(const Pending &p)
    {
        int fd = -1;
        bool byPath = !p.parent;
        if (p.parent) {
            fd = ::openat(p.parent->fd, p.name.c_str(), kFolderFlags);
            if (fd < 0 && (errno == EMFILE || errno == ENFILE))
                byPath = true;
        }
        if (byPath)
            fd = ::open(p.path.c_str(), kFolderFlags);
        if (fd < 0)
            return nullptr;
        auto ref = std::make_shared<Descriptor>(fd);
        struct stat st {};
        if (::fstat(fd, &st) != 0 || !S_ISDIR(st.st_mode) || st.st_dev != root_.device)
            return nullptr;
        // Opened by path, an earlier component may have been swapped for a
        // link since the listing: the folder must be the one listed.
        if (byPath && st.st_ino != p.inode)
            return nullptr;
        if (root_.mount) {
            const auto mount = mountIdOf(fd);
            if (mount && *mount != *root_.mount)
                return nullptr; // a bind mount inside the tree
        }
        if (skippedFolders_.count({st.st_dev, st.st_ino}))
            return nullptr;
        return ref;
    }

    void listFolder(const DescriptorRef &folder, const std::string &path, int depth, Listing *into)
    {
        const int listFd = ::fcntl(folder->fd, F_DUPFD_CLOEXEC, 0);
        DIR *dir = listFd >= 0 ? ::fdopendir(listFd) : nullptr;
        if (!dir) {
            if (listFd >= 0)
                ::close(listFd);
            return;
        }
        const int at = ::dirfd(dir);
        const int childDepth = depth + 1;
        std::vector<Pending> subfolders;
        into->path = path;
        std::string filePath = path + '/';
        const size_t folderLength = filePath.size();
        while (const dirent *e = ::readdir(dir)) {
            const char *name = e->d_name;
            if (isDotOrDotDot(name))
                continue;
            if ((entries_.fetch_add(1, std::memory_order_relaxed) + 1) % options_.checkEvery == 0 &&
                stop_.stop_requested()) {
                stopped_ = true;
                break;
            }
            if (stopped_)
                break;
            if (skippedNames_.count(name))
                continue;
            if (childDepth == 1 && options_.skipHiddenFirstLevel && name[0] == '.')
                continue;
            if (e->d_type == DT_LNK || !representableName(name))
                continue;
            const bool maybeFolder = e->d_type == DT_DIR || e->d_type == DT_UNKNOWN;
            const bool maybeFile = e->d_type == DT_REG || e->d_type == DT_UNKNOWN;
            if (!maybeFolder && !maybeFile)
                continue; // FIFOs, sockets, devices
            struct stat st {};
            const bool needStat = maybeFile || childDepth >= kMaxHeldDepth;
            if (needStat && ::fstatat(at, name, &st, AT_SYMLINK_NOFOLLOW) != 0)
                continue;
            if (needStat ? S_ISDIR(st.st_mode) : true) {
                const bool hold = childDepth < kMaxHeldDepth;
                subfolders.push_back(Pending{hold ? folder : nullptr, name, path + '/' + name, needStat ? st.st_ino : 0,
                                             childDepth, nullptr});
                continue;
            }
            if (!S_ISREG(st.st_mode) || quint64(st.st_size) < options_.minimumSize || st.st_dev != root_.device)
                continue;
            filePath.resize(folderLength);
            filePath += name;
            into->files.append(File{QString::fromUtf8(filePath.data(), qsizetype(filePath.size())), quint64(st.st_size),
                                    dateOf(st.st_mtim), quint64(st.st_dev), quint64(st.st_ino)});
            into->linked.push_back(st.st_nlink > 1);
        }
        ::closedir(dir);
        if (subfolders.empty())
            return;
        {
            std::lock_guard lock(mutex_);
            for (Pending &p : subfolders) {
                p.listing = &listings_.emplace_back();
                into->subfolders.push_back(p.listing);
            }
            // Popped from the back: the first subfolder listed is walked first.
            for (auto it = subfolders.rbegin(); it != subfolders.rend(); ++it)
                pending_.push_back(std::move(*it));
        }
        changed_.notify_all();
    }

    // The files of `top` and everything below it, depth first, each file
    // with several names under the first of them met.
    QList<File> gathered(Listing &top)
    {
        qsizetype count = 0;
        for (const Listing &l : listings_)
            count += qsizetype(l.files.size());
        QList<File> out;
        out.reserve(count);
        std::set<std::pair<quint64, quint64>> linked;
        std::vector<Listing *> stack{&top};
        while (!stack.empty()) {
            Listing *l = stack.back();
            stack.pop_back();
            for (qsizetype i = 0; i < l->files.size(); ++i) {
                File &f = l->files[i];
                if (l->linked[size_t(i)] && !linked.insert({*f.device, *f.inode}).second)
                    continue;
                out.append(std::move(f));
            }
            l->files = {};
            stack.insert(stack.end(), l->subfolders.rbegin(), l->subfolders.rend());
        }
        return out;
    }

    static bool representableName(const char *name)
    {
        for (const char *c = name; *c; ++c) {
            if (static_cast<unsigned char>(*c) >= 0x80)
                return representable(QByteArray(name));
        }
        return true;
    }

    const Options &options_;
    std::stop_token stop_;
    Identity root_;
    std::unordered_set<std::string> skippedNames_;
    std::set<std::pair<dev_t, ino_t>> skippedFolders_;
    std::mutex mutex_; // guards pending_, listings_ (growing), listing_
    std::condition_variable changed_;
    std::vector<Pending> pending_;
    std::deque<Listing> listings_; // never moves an element once made
    size_t listing_ = 0;           // folders being listed now
    std::atomic<quint64> entries_{0};
    std::atomic<bool> stopped_{false};
};

} // namespace

QList<File> walk(const QString &root, const Options &options, std::stop_token stop)
{
    Options effective = options;
    if (effective.checkEvery == 0)
        effective.checkEvery = 1;
    return Walker(effective, std::move(stop)).run(root);
}

std::optional<QList<Listed>> list(const QString &folder)
{
    const QByteArray native = QFile::encodeName(folder);
    if (native.isEmpty())
        return std::nullopt;
    const int fd = ::open(native.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return std::nullopt;
    DIR *dir = ::fdopendir(fd);
    if (!dir) {
        ::close(fd);
        return std::nullopt;
    }
    QList<Listed> out;
    while (const dirent *e = ::readdir(dir)) {
        if (isDotOrDotDot(e->d_name))
            continue;
        const QByteArray raw(e->d_name);
        if (!representable(raw))
            continue;
        Listed entry;
        entry.name = QFile::decodeName(raw);
        struct stat st {};
        if (::fstatat(::dirfd(dir), e->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0) {
            entry.isSymbolicLink = S_ISLNK(st.st_mode);
            entry.isDirectory = S_ISDIR(st.st_mode);
        }
        out.append(entry);
    }
    ::closedir(dir);
    return out;
}

std::optional<QStringList> names(const QString &folder)
{
    const auto entries = list(folder);
    if (!entries)
        return std::nullopt;
    QStringList out;
    out.reserve(entries->size());
    for (const Listed &e : *entries)
        out << e.name;
    return out;
}

Dates dates(const QString &path)
{
    struct stat st {};
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0)
        return {};
    return Dates{dateOf(st.st_mtim), dateOf(st.st_ctim)};
}

bool exists(const QString &path)
{
    struct stat st {};
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0;
}

bool representable(const QByteArray &name) { return QFile::encodeName(QFile::decodeName(name)) == name; }

} // namespace Platform::FileWalk
