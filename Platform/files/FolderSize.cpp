/*
 * Adds up the disk blocks of a file or folder tree, and separately tests whether a folder can be
 * listed to its end. A single file is answered from its status alone; a folder goes to a
 * depth-first walk that uses its own stack instead of recursion. Reading a folder adds its files
 * to the running total and queues its subfolders, which are opened one at a time afterwards. The
 * total, the entry count, the stop flag and the hard links met are shared by the whole walk.
 */
#include "Platform/files/FolderSize.h"

#include <QFile>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace Platform::FolderSize {

namespace {

constexpr quint64 kCheckEvery = 2000;
// Deeper than this, folders are opened by path instead of holding one
// descriptor per level, so a very deep tree cannot exhaust descriptors.
constexpr size_t kMaxHeldDescriptors = 64;

// st_blocks counts 512-byte units whatever the file system's block size: 8 blocks are 4096 bytes.
quint64 occupied(const struct stat &st) { return quint64(st.st_blocks) * 512u; }

// One folder being walked: its descriptor (or -1 once released), its path and
// the subfolders still to visit.
struct Frame {
    int fd = -1;
    std::string path;
    std::vector<std::string> subfolders;
};

class Walk {
public:
    Walk(dev_t device, std::stop_token stop) : device_(device), stop_(std::move(stop)) {}

    // Takes over rootFd and closes it on every path, including a failed first read, where
    // readFolder has already closed it.
    quint64 run(int rootFd, const std::string &rootPath)
    {
        std::vector<Frame> stack;
        stack.push_back({rootFd, rootPath, {}});
        if (!readFolder(stack.back()))
            return total_;
        while (!stack.empty() && !stopped_) {
            Frame &top = stack.back();
            if (top.subfolders.empty()) {
                if (top.fd >= 0)
                    ::close(top.fd);
                stack.pop_back();
                continue;
            }
            // Name and path are copied out first because the push_back below may move the stack
            // and leave `top` dangling.
            const std::string name = std::move(top.subfolders.back());
            top.subfolders.pop_back();
            const std::string childPath = top.path + '/' + name;
            const int flags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
            const int fd = top.fd >= 0 ? ::openat(top.fd, name.c_str(), flags) : ::open(childPath.c_str(), flags);
            if (fd < 0)
                continue; // unreadable subfolders are skipped
            struct stat st {};
            // Checked again on the opened folder, since the name may have come to mean another one
            // after it was listed.
            if (::fstat(fd, &st) != 0 || st.st_dev != device_) {
                ::close(fd);
                continue;
            }
            stack.push_back({fd, childPath, {}});
            Frame &child = stack.back();
            if (!readFolder(child)) {
                stack.pop_back();
                continue;
            }
            // The root is frame 1, so a folder 64 levels below it is frame 65 and the first to be
            // released; its subfolders are then opened by path.
            if (stack.size() > kMaxHeldDescriptors && child.fd >= 0) {
                ::close(child.fd);
                child.fd = -1;
            }
        }
        // Frames remain here only after a stop.
        for (Frame &f : stack) {
            if (f.fd >= 0)
                ::close(f.fd);
        }
        return total_;
    }

private:
    // Reads every entry of the frame's folder: counts its files, remembers its
    // subfolders. On failure closes the frame's descriptor and returns false.
    bool readFolder(Frame &frame)
    {
        // closedir closes the descriptor it was given, so the listing uses a duplicate and the
        // frame's own stays open for openat.
        const int listFd = frame.fd >= 0 ? ::fcntl(frame.fd, F_DUPFD_CLOEXEC, 0)
                                         : ::open(frame.path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        DIR *dir = listFd >= 0 ? ::fdopendir(listFd) : nullptr;
        if (!dir) {
            if (listFd >= 0)
                ::close(listFd);
            if (frame.fd >= 0)
                ::close(frame.fd);
            frame.fd = -1;
            return false;
        }
        const int statFd = ::dirfd(dir);
        while (const dirent *e = ::readdir(dir)) {
            const char *name = e->d_name;
            if (name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0')))
                continue;
            // The count runs across folders, so many small ones still reach a check. A stop still
            // returns true, leaving the frame for run to close.
            if (++entries_ % kCheckEvery == 0 && stop_.stop_requested()) {
                stopped_ = true;
                break;
            }
            if (e->d_type == DT_LNK)
                continue;
            struct stat st {};
            if (::fstatat(statFd, name, &st, AT_SYMLINK_NOFOLLOW) != 0 || st.st_dev != device_)
                continue;
            if (S_ISDIR(st.st_mode))
                frame.subfolders.emplace_back(name);
            else if (S_ISREG(st.st_mode))
                addFile(st);
        }
        ::closedir(dir);
        return true;
    }

    void addFile(const struct stat &st)
    {
        // Only files with several names are remembered, which keeps the set small.
        if (st.st_nlink > 1 && !linked_.insert({st.st_dev, st.st_ino}).second)
            return;
        total_ += occupied(st);
    }

    dev_t device_;
    std::stop_token stop_;
    quint64 total_ = 0;
    quint64 entries_ = 0;
    bool stopped_ = false;
    std::set<std::pair<dev_t, ino_t>> linked_;
};

} // namespace

quint64 allocatedSize(const QString &path, std::stop_token stop)
{
    const QByteArray native = QFile::encodeName(path);
    if (native.isEmpty())
        return 0;
    struct stat st {};
    if (::lstat(native.constData(), &st) != 0)
        return 0;
    if (S_ISREG(st.st_mode))
        return occupied(st);
    if (!S_ISDIR(st.st_mode))
        return 0; // a symbolic link (never followed), a device, a socket
    const int fd = ::open(native.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return 0;
    return Walk(st.st_dev, std::move(stop)).run(fd, native.toStdString());
}

bool isReadableFolder(const QString &path)
{
    const QByteArray native = QFile::encodeName(path);
    if (native.isEmpty())
        return false;
    const int fd = ::open(native.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return false;
    DIR *dir = ::fdopendir(fd);
    if (!dir) {
        ::close(fd);
        return false;
    }
    // readdir returns null both at the end and on an error; only errno, cleared beforehand, tells
    // them apart.
    errno = 0;
    while (::readdir(dir)) {
    }
    // Taken before closedir, which may change errno.
    const bool ok = errno == 0;
    ::closedir(dir);
    return ok;
}

} // namespace Platform::FolderSize
