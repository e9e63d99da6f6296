#include "Platform/proc/ProcessSignal.h"

#include "Platform/proc/ProcTable.h"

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
int pidfdOpen(qint32 pid) { return int(::syscall(SYS_pidfd_open, pid_t(pid), 0u)); }

int pidfdSendSignal(int fd, int signal) { return int(::syscall(SYS_pidfd_send_signal, fd, signal, nullptr, 0u)); }

int openProcDirectory(qint32 pid)
{
    const QByteArray path = "/proc/" + QByteArray::number(pid);
    return ::open(path.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
}

Result skipped() { return {Outcome::skippedIdentity, 0}; }

} // namespace

Pinned Pinned::open(qint32 pid, quint64 startTicks, const QSet<qint32> &protectedPids, Pin pin)
{
    Pinned p;
    p.pid_ = pid;
    p.startTicks_ = startTicks;
    if (pid <= 1 || pid == qint32(::getpid()) || protectedPids.contains(pid))
        return p;

    int fd = -1;
    if (pin == Pin::pidfd) {
        fd = pidfdOpen(pid);
        if (fd < 0 && errno == ESRCH) {
            p.refusal_ = skipped();
            return p;
        }
        if (fd < 0 && errno != ENOSYS) {
            p.refusal_ = {Outcome::failed, errno};
            return p;
        }
    }
    // Kernels before 5.3 have no pidfd_open; a /proc/<pid> directory
    // descriptor pins the process just as well.
    if (fd < 0) {
        fd = openProcDirectory(pid);
        if (fd < 0) {
            p.refusal_ = errno == ENOENT || errno == ESRCH ? skipped() : Result{Outcome::failed, errno};
            return p;
        }
    }
    UniqueFd held(fd);

    // The descriptor already holds the process, so ticks read now that match
    // prove it is the one that was chosen: a successor could not have the
    // pid while the pinned process still has it.
    const auto current = ProcTable::readStartTicks(pid);
    if (!current || *current != startTicks) {
        p.refusal_ = skipped();
        return p;
    }
    p.fd_ = std::move(held);
    return p;
}

Result Pinned::signal(int signal) const
{
    if (!fd_.valid())
        return refusal_;
    if (pidfdSendSignal(fd_.get(), signal) == 0)
        return {Outcome::sent, 0};
    if (errno == ESRCH)
        return skipped();
    if (errno != ENOSYS)
        return {Outcome::failed, errno};
    // No pidfd signals at all (before 5.1): the plain call, right after a
    // fresh check, is the best that kernel offers.
    const auto current = ProcTable::readStartTicks(pid_);
    if (!current || *current != startTicks_)
        return skipped();
    if (::kill(pid_t(pid_), signal) == 0)
        return {Outcome::sent, 0};
    return errno == ESRCH ? skipped() : Result{Outcome::failed, errno};
}

Result send(qint32 pid, quint64 startTicks, int signal, const QSet<qint32> &protectedPids, Pin pin)
{
    return Pinned::open(pid, startTicks, protectedPids, pin).signal(signal);
}

} // namespace Platform::ProcessSignal
