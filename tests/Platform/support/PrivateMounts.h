#pragma once

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>

#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

// Mounts that only the calling thread sees: on construction the thread enters
// a mount namespace of its own (nothing propagates out of it), on destruction
// it returns to the one it came from, and the mounts are gone with the
// namespace, however the test ends. Only what runs on this thread (or a
// process it starts) sees them. Needs the right to mount (CI runs as root);
// check usable() and skip otherwise.
class PrivateMounts {
public:
    PrivateMounts()
    {
        home_ = ::open("/proc/thread-self/ns/mnt", O_RDONLY | O_CLOEXEC);
        cwd_ = ::open(".", O_PATH | O_DIRECTORY | O_CLOEXEC);
        usable_ = home_ >= 0 && ::unshare(CLONE_NEWNS) == 0;
        if (usable_ && ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
            leave();
            usable_ = false;
        }
    }
    ~PrivateMounts() { leave(); }
    PrivateMounts(const PrivateMounts &) = delete;
    PrivateMounts &operator=(const PrivateMounts &) = delete;

    bool usable() const { return usable_; }

    // The folder `from` seen again at `at`.
    bool bind(const QString &from, const QString &at)
    {
        QDir().mkpath(at);
        return usable_ && ::mount(QFile::encodeName(from).constData(), QFile::encodeName(at).constData(), nullptr,
                                  MS_BIND, nullptr) == 0;
    }
    bool tmpfs(const QString &at)
    {
        QDir().mkpath(at);
        return usable_ && ::mount("tmpfs", QFile::encodeName(at).constData(), "tmpfs", 0, "size=8m,mode=0755") == 0;
    }
    bool unmount(const QString &at) { return ::umount2(QFile::encodeName(at).constData(), MNT_DETACH) == 0; }

private:
    void leave()
    {
        if (home_ < 0)
            return;
        // Entering a namespace moves the thread to its root: back to where it was.
        if (usable_ && ::setns(home_, CLONE_NEWNS) == 0 && cwd_ >= 0) {
            const int back = ::fchdir(cwd_);
            static_cast<void>(back); // nowhere else to go
        }
        ::close(home_);
        home_ = -1;
        if (cwd_ >= 0)
            ::close(cwd_);
        cwd_ = -1;
    }

    int home_ = -1;
    int cwd_ = -1;
    bool usable_ = false;
};
