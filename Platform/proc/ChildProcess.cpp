#include "Platform/proc/ChildProcess.h"

#include "Platform/base/UniqueFd.h"
#include "Platform/proc/ChildReaper.h"

#include <QFile>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <vector>

extern char **environ;

namespace Platform::ChildProcess {

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// How long the process group has between SIGTERM and SIGKILL.
constexpr milliseconds killGrace{2000};
// How long output is still read after the tool exited while something else
// (a background child) keeps the pipes open.
constexpr milliseconds drainGrace{300};
// Wake-up interval when the kernel offers no process descriptor to wait on.
constexpr milliseconds exitCheckInterval{50};
constexpr size_t readChunk = 64 * 1024;

Result launchFailure(int error)
{
    Result r;
    r.launchError = error;
    return r;
}

// A close-on-exec pipe; the tool gets the write end as one of its streams.
struct Pipe {
    UniqueFd readEnd;
    UniqueFd writeEnd;

    bool open()
    {
        int fds[2];
        if (::pipe2(fds, O_CLOEXEC) != 0)
            return false;
        readEnd.reset(fds[0]);
        writeEnd.reset(fds[1]);
        return true;
    }
};

// One output stream being collected.
struct Stream {
    Pipe *pipe = nullptr;
    QByteArray bytes;
    bool eof = false;

    // Reads what is there, at most `limit` bytes; marks end of file.
    void drain(size_t limit)
    {
        char buffer[readChunk];
        size_t taken = 0;
        while (!eof && taken < limit) {
            const ssize_t n = ::read(pipe->readEnd.get(), buffer, sizeof buffer);
            if (n > 0) {
                bytes.append(buffer, n);
                taken += size_t(n);
                continue;
            }
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
                return;
            eof = true; // end of file or a read error: nothing more will come
        }
    }
};

struct SpawnSetup {
    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;
    SpawnSetup()
    {
        posix_spawn_file_actions_init(&actions);
        posix_spawnattr_init(&attributes);
    }
    ~SpawnSetup()
    {
        posix_spawn_file_actions_destroy(&actions);
        posix_spawnattr_destroy(&attributes);
    }
};

// Exit of the child without reaping it: while it is an unreaped zombie its
// pid, and so its process-group id, cannot be reused, so signalling the group
// stays safe.
bool hasExited(pid_t pid)
{
    siginfo_t info{};
    const int rc = ::waitid(P_PID, pid, &info, WEXITED | WNOHANG | WNOWAIT);
    if (rc != 0)
        return errno == ECHILD; // reaped elsewhere: nothing left to wait for
    return info.si_pid == pid;
}

qint32 reap(pid_t pid)
{
    int status = 0;
    pid_t rc;
    do
        rc = ::waitpid(pid, &status, 0);
    while (rc < 0 && errno == EINTR);
    if (rc != pid)
        return -1;
    if (WIFEXITED(status))
        return WEXITSTATUS(status);
    if (WIFSIGNALED(status))
        return WTERMSIG(status);
    return -1;
}

int pollTimeout(Clock::time_point now, Clock::time_point until)
{
    if (until <= now)
        return 0;
    const auto ms = std::chrono::ceil<milliseconds>(until - now).count();
    return int(std::min<qint64>(ms, 60 * 60 * 1000));
}

} // namespace

Result run(const QString &program, const QStringList &arguments, const std::optional<QString> &cwd,
           std::chrono::milliseconds timeout)
{
    const auto started = Clock::now();
    Pipe out, err;
    if (!out.open() || !err.open())
        return launchFailure(errno);

    SpawnSetup setup;
    posix_spawn_file_actions_addopen(&setup.actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&setup.actions, out.writeEnd.get(), STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&setup.actions, err.writeEnd.get(), STDERR_FILENO);
    const QByteArray directory = cwd ? QFile::encodeName(*cwd) : QByteArray();
    if (cwd)
        posix_spawn_file_actions_addchdir_np(&setup.actions, directory.constData());

    // Its own process group, so a time-out reaches the tool's children too; an
    // empty signal mask and default SIGPIPE, whatever this process uses.
    sigset_t noSignals, defaults;
    sigemptyset(&noSignals);
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    posix_spawnattr_setflags(&setup.attributes, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    posix_spawnattr_setpgroup(&setup.attributes, 0);
    posix_spawnattr_setsigmask(&setup.attributes, &noSignals);
    posix_spawnattr_setsigdefault(&setup.attributes, &defaults);

    const QByteArray path = QFile::encodeName(program);
    std::vector<QByteArray> storage;
    storage.reserve(size_t(arguments.size()) + 1);
    storage.push_back(path);
    for (const QString &a : arguments)
        storage.push_back(QFile::encodeName(a));
    std::vector<char *> argv;
    for (QByteArray &s : storage)
        argv.push_back(s.data());
    argv.push_back(nullptr);

    pid_t pid = -1;
    ChildReaper::Spawning spawning; // ours to wait for, from its birth
    const int spawnError =
        ::posix_spawn(&pid, path.constData(), &setup.actions, &setup.attributes, argv.data(), environ);
    spawning.own(spawnError == 0 ? pid : -1);
    out.writeEnd.reset();
    err.writeEnd.reset();
    if (spawnError != 0)
        return launchFailure(spawnError);

    for (const Pipe *p : {&out, &err})
        ::fcntl(p->readEnd.get(), F_SETFL, ::fcntl(p->readEnd.get(), F_GETFL) | O_NONBLOCK);
    // Readable once the child exits; a pidfd is close-on-exec from birth.
    const UniqueFd pidFd(int(::syscall(SYS_pidfd_open, pid, 0)));

    Stream streams[2] = {{&out, {}, false}, {&err, {}, false}};
    const Clock::time_point deadline = started + std::max(timeout, milliseconds::zero());
    bool exited = false, termSent = false, killSent = false;
    Clock::time_point killAt{}, stopReadingAt{};

    for (;;) {
        if (!exited && hasExited(pid)) {
            exited = true;
            // After a time-out the rest of the group keeps its grace until the SIGKILL.
            stopReadingAt = termSent && !killSent ? killAt : Clock::now() + drainGrace;
        }
        if (exited && streams[0].eof && streams[1].eof)
            break;
        const auto now = Clock::now();
        if (!exited && !termSent && now >= deadline) {
            ::kill(-pid, SIGTERM);
            termSent = true;
            killAt = now + killGrace;
        }
        if (termSent && !killSent && now >= killAt) {
            ::kill(-pid, SIGKILL); // the leader is not reaped yet, so the group id is still ours
            killSent = true;
            if (exited)
                stopReadingAt = now + drainGrace;
        }
        if (exited && now >= stopReadingAt) {
            for (Stream &s : streams)
                s.drain(readChunk * 16); // what is already buffered, within reason
            break;
        }

        Clock::time_point wake = Clock::time_point::max();
        if (!exited && !termSent)
            wake = deadline;
        if (termSent && !killSent)
            wake = std::min(wake, killAt);
        if (exited)
            wake = std::min(wake, stopReadingAt);
        if (!exited && !pidFd.valid())
            wake = std::min(wake, now + exitCheckInterval);

        pollfd fds[3];
        int count = 0;
        Stream *polled[2] = {nullptr, nullptr};
        for (Stream &s : streams) {
            if (s.eof)
                continue;
            polled[count] = &s;
            fds[count++] = {s.pipe->readEnd.get(), POLLIN, 0};
        }
        const int streamCount = count;
        if (!exited && pidFd.valid())
            fds[count++] = {pidFd.get(), POLLIN, 0};
        const int ready = ::poll(fds, nfds_t(count), wake == Clock::time_point::max() ? -1 : pollTimeout(now, wake));
        if (ready < 0 && errno != EINTR)
            break; // cannot wait any more; what was read is returned
        for (int i = 0; ready > 0 && i < streamCount; ++i)
            if (fds[i].revents)
                polled[i]->drain(readChunk);
    }

    if (!exited) {
        // Only a failed poll gets here: make sure nothing is left running.
        ::kill(-pid, SIGKILL);
    }
    Result result;
    result.started = true;
    result.standardOutput = std::move(streams[0].bytes);
    result.standardError = std::move(streams[1].bytes);
    result.status = reap(pid);
    ChildReaper::release(pid);
    return result;
}

bool isExecutableFile(const QString &path)
{
    const QByteArray native = QFile::encodeName(path);
    struct stat st;
    return ::stat(native.constData(), &st) == 0 && S_ISREG(st.st_mode) && ::access(native.constData(), X_OK) == 0;
}

} // namespace Platform::ChildProcess
