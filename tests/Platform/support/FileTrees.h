#pragma once

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/fsuid.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <functional>
#include <thread>

// Builders of small file trees in temporary folders for the cleaner's walks:
// files of a given length (sparse, so "large" costs nothing), links, FIFOs,
// sockets, and running a check without the right to read what root may.
namespace FileTrees {

inline QByteArray native(const QString &path) { return QFile::encodeName(path); }

// A file of `size` bytes: `content` repeated, or a hole when it is empty.
inline void file(const QString &path, qint64 size, const QByteArray &content = {})
{
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate)) << qPrintable(path);
    if (content.isEmpty()) {
        ASSERT_TRUE(f.resize(size));
        return;
    }
    QByteArray chunk;
    while (chunk.size() < 1048576)
        chunk += content;
    qint64 left = size;
    while (left > 0) {
        const qint64 n = std::min<qint64>(left, chunk.size());
        ASSERT_EQ(f.write(chunk.constData(), n), n);
        left -= n;
    }
}

inline void bytes(const QString &path, const QByteArray &data)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(f.write(data), data.size());
}

// An executable AppImage of `size` bytes: an ELF header with the AppImage
// mark (type 2), the rest a hole.
inline void appImage(const QString &path, qint64 size = 100)
{
    file(path, size);
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    const QByteArray head("\x7f"
                          "ELF\x02\x01\x01\x00"
                          "AI\x02",
                          11);
    ASSERT_EQ(f.write(head), head.size());
    f.close();
    ASSERT_EQ(::chmod(native(path).constData(), 0755), 0);
}

inline void link(const QString &target, const QString &at)
{
    QDir().mkpath(QFileInfo(at).path());
    ASSERT_EQ(::symlink(native(target).constData(), native(at).constData()), 0) << std::strerror(errno);
}

inline void hardLink(const QString &existing, const QString &at)
{
    QDir().mkpath(QFileInfo(at).path());
    ASSERT_EQ(::link(native(existing).constData(), native(at).constData()), 0) << std::strerror(errno);
}

inline void fifo(const QString &at)
{
    QDir().mkpath(QFileInfo(at).path());
    ASSERT_EQ(::mkfifo(native(at).constData(), 0600), 0) << std::strerror(errno);
}

// A bound (and so existing) Unix socket; closed at once, the node stays.
inline void socket(const QString &at)
{
    QDir().mkpath(QFileInfo(at).path());
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(fd, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    const QByteArray p = native(at);
    ASSERT_LT(size_t(p.size()), sizeof addr.sun_path);
    std::memcpy(addr.sun_path, p.constData(), size_t(p.size()));
    EXPECT_EQ(::bind(fd, reinterpret_cast<sockaddr *>(&addr), sizeof addr), 0) << std::strerror(errno);
    ::close(fd);
}

// Sets a file's modification (and access) time, seconds since 1970.
inline void modified(const QString &path, double seconds)
{
    timespec times[2];
    times[0].tv_sec = time_t(seconds);
    times[0].tv_nsec = long((seconds - double(time_t(seconds))) * 1e9);
    times[1] = times[0];
    ASSERT_EQ(::utimensat(AT_FDCWD, native(path).constData(), times, AT_SYMLINK_NOFOLLOW), 0);
}

inline bool exists(const QString &path)
{
    struct stat st {};
    return ::lstat(native(path).constData(), &st) == 0;
}

inline double changedTime(const QString &path)
{
    struct stat st {};
    if (::lstat(native(path).constData(), &st) != 0)
        return 0;
    return double(st.st_ctim.tv_sec) + double(st.st_ctim.tv_nsec) / 1e9;
}

inline void chmod(const QString &path, mode_t mode) { ASSERT_EQ(::chmod(native(path).constData(), mode), 0); }

// Runs `check` where permissions hold: as root, on a thread whose file-system
// identity is "nobody", which also drops root's right to read anything.
// Threads started inside inherit that identity.
inline void withoutPrivileges(const std::function<void()> &check)
{
    if (::geteuid() != 0) {
        check();
        return;
    }
    std::thread t([&] {
        ::setfsgid(65534);
        ::setfsuid(65534);
        check();
    });
    t.join();
}

} // namespace FileTrees
