#include "Platform/ProcessSignal.h"

#include "Platform/ProcTable.h"

#include <QByteArray>

#include <cerrno>
#include <csignal>

#include <fcntl.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace Platform::ProcessSignal {

namespace {

#ifndef SYS_pidfd_open
#define SYS_pidfd_open 434
#endif
#ifndef SYS_pidfd_send_signal
#define SYS_pidfd_send_signal 424
#endif

// A pidfd is close-on-exec from birth.
int pidfdOpen(qint32 pid)
{
    return int(::syscall(SYS_pidfd_open, pid_t(pid), 0u));
}

int pidfdSendSignal(int fd, int signal)
{
    return int(::syscall(SYS_pidfd_send_signal, fd, signal, nullptr, 0u));
}

int openProcDirectory(qint32 pid)
{
    const QByteArray path = "/proc/" + QByteArray::number(pid);
    return ::open(path.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
}

struct Closer {
    int fd;
    ~Closer()
    {
        if (fd >= 0)
            ::close(fd);
    }
};

} // namespace

Result send(qint32 pid, quint64 startTicks, int signal, const QSet<qint32> &protectedPids, Pin pin)
{
    if (pid <= 1 || pid == qint32(::getpid()) || protectedPids.contains(pid))
        return {Outcome::refused, 0};

    int fd = -1;
    if (pin == Pin::pidfd) {
        fd = pidfdOpen(pid);
        if (fd < 0 && errno == ESRCH)
            return {Outcome::skippedIdentity, 0};
        if (fd < 0 && errno != ENOSYS)
            return {Outcome::failed, errno};
    }
    // Kernels before 5.3 have no pidfd_open; a /proc/<pid> directory
    // descriptor pins the process just as well.
    if (fd < 0) {
        fd = openProcDirectory(pid);
        if (fd < 0)
            return errno == ENOENT || errno == ESRCH ? Result{Outcome::skippedIdentity, 0} : Result{Outcome::failed, errno};
    }
    const Closer closer{fd};

    // The descriptor already holds the process, so ticks read now that match
    // prove it is the one that was chosen: a successor could not have the
    // pid while the pinned process still has it.
    const auto current = ProcTable::readStartTicks(pid);
    if (!current || *current != startTicks)
        return {Outcome::skippedIdentity, 0};

    if (pidfdSendSignal(fd, signal) == 0)
        return {Outcome::sent, 0};
    if (errno == ESRCH)
        return {Outcome::skippedIdentity, 0};
    if (errno != ENOSYS)
        return {Outcome::failed, errno};
    // No pidfd signals at all (before 5.1): the plain call, right after the
    // check, is the best that kernel offers.
    if (::kill(pid_t(pid), signal) == 0)
        return {Outcome::sent, 0};
    return errno == ESRCH ? Result{Outcome::skippedIdentity, 0} : Result{Outcome::failed, errno};
}

} // namespace Platform::ProcessSignal
