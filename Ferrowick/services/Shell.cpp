#include "Ferrowick/services/Shell.h"

#include <QFile>
#include <QThread>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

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
#include <cmath>
#include <cstring>
#include <vector>

extern char **environ;

namespace Shell {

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

QString describeError(const QString &tool, int error)
{
    char buffer[256];
    const char *text = strerror_r(error, buffer, sizeof buffer);
    return tool + QStringLiteral(": ") + QString::fromLocal8Bit(text);
}

Result launchFailure(const QString &tool, int error)
{
    return {QString(), describeError(tool, error), -1};
}

class Pipe {
public:
    Pipe() { m_ok = ::pipe2(m_fds, O_CLOEXEC) == 0; }
    ~Pipe()
    {
        closeRead();
        closeWrite();
    }
    Pipe(const Pipe &) = delete;
    Pipe &operator=(const Pipe &) = delete;
    bool ok() const { return m_ok; }
    int readEnd() const { return m_fds[0]; }
    int writeEnd() const { return m_fds[1]; }
    void closeRead() { closeOne(m_fds[0]); }
    void closeWrite() { closeOne(m_fds[1]); }

private:
    static void closeOne(int &fd)
    {
        if (fd >= 0)
            ::close(fd);
        fd = -1;
    }
    int m_fds[2] = {-1, -1};
    bool m_ok = false;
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
            const ssize_t n = ::read(pipe->readEnd(), buffer, sizeof buffer);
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

Clock::duration timeoutDuration(double seconds)
{
    if (!(seconds > 0)) // zero, negative or not a number: the deadline is now
        return Clock::duration::zero();
    constexpr double longest = 10.0 * 365 * 24 * 3600; // far enough to mean "never"
    return std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(std::min(seconds, longest)));
}

int pollTimeout(Clock::time_point now, Clock::time_point until)
{
    if (until <= now)
        return 0;
    const auto ms = std::chrono::ceil<milliseconds>(until - now).count();
    return int(std::min<qint64>(ms, 60 * 60 * 1000));
}

bool isExecutableFile(const QString &path)
{
    const QByteArray native = QFile::encodeName(path);
    struct stat st;
    return ::stat(native.constData(), &st) == 0 && S_ISREG(st.st_mode) && ::access(native.constData(), X_OK) == 0;
}

QThreadPool &utilityPool()
{
    // Never destroyed: at exit a pool's destructor would wait for tools still running.
    static QThreadPool *pool = [] {
        auto *p = new QThreadPool;
        p->setMaxThreadCount(std::max(8, QThread::idealThreadCount() * 2));
        p->setThreadPriority(QThread::LowPriority);
        return p;
    }();
    return *pool;
}

} // namespace

Result run(const QString &tool, const QStringList &arguments, const std::optional<QString> &cwd, double timeout)
{
    const auto started = Clock::now();
    Pipe out, err;
    if (!out.ok() || !err.ok())
        return launchFailure(tool, errno);

    SpawnSetup setup;
    posix_spawn_file_actions_addopen(&setup.actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&setup.actions, out.writeEnd(), STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&setup.actions, err.writeEnd(), STDERR_FILENO);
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

    const QByteArray path = QFile::encodeName(tool);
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
    const int spawnError = ::posix_spawn(&pid, path.constData(), &setup.actions, &setup.attributes, argv.data(), environ);
    out.closeWrite();
    err.closeWrite();
    if (spawnError != 0)
        return launchFailure(tool, spawnError);

    ::fcntl(out.readEnd(), F_SETFL, ::fcntl(out.readEnd(), F_GETFL) | O_NONBLOCK);
    ::fcntl(err.readEnd(), F_SETFL, ::fcntl(err.readEnd(), F_GETFL) | O_NONBLOCK);
    const int pidFd = int(::syscall(SYS_pidfd_open, pid, 0)); // readable once the child exits
    if (pidFd >= 0)
        ::fcntl(pidFd, F_SETFD, FD_CLOEXEC);

    Stream streams[2] = {{&out, {}, false}, {&err, {}, false}};
    const Clock::time_point deadline = started + timeoutDuration(timeout);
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
        if (!exited && pidFd < 0)
            wake = std::min(wake, now + exitCheckInterval);

        pollfd fds[3];
        int count = 0;
        Stream *polled[2] = {nullptr, nullptr};
        for (Stream &s : streams) {
            if (s.eof)
                continue;
            polled[count] = &s;
            fds[count++] = {s.pipe->readEnd(), POLLIN, 0};
        }
        const int streamCount = count;
        if (!exited && pidFd >= 0)
            fds[count++] = {pidFd, POLLIN, 0};
        const int ready = ::poll(fds, nfds_t(count), wake == Clock::time_point::max() ? -1 : pollTimeout(now, wake));
        if (ready < 0 && errno != EINTR)
            break; // cannot wait any more; what was read is returned
        for (int i = 0; ready > 0 && i < streamCount; ++i)
            if (fds[i].revents)
                polled[i]->drain(readChunk);
    }

    if (pidFd >= 0)
        ::close(pidFd);
    if (!exited) {
        // Only a failed poll gets here: make sure nothing is left running.
        ::kill(-pid, SIGKILL);
    }
    const qint32 status = reap(pid);
    return {QString::fromUtf8(streams[0].bytes), QString::fromUtf8(streams[1].bytes), status};
}

QFuture<Result> runAsync(const QString &tool, const QStringList &arguments, const std::optional<QString> &cwd,
                         double timeout)
{
    return QtConcurrent::run(&utilityPool(), [=] { return run(tool, arguments, cwd, timeout); });
}

const QStringList &searchDirectories()
{
    static const QStringList directories = {
        QStringLiteral("/usr/local/bin"), QStringLiteral("/opt/homebrew/bin"), QStringLiteral("/usr/bin"),
        QStringLiteral("/bin"),           QStringLiteral("/usr/sbin"),         QStringLiteral("/sbin"),
    };
    return directories;
}

std::optional<QString> which(const QString &name, const QStringList &candidates)
{
    return which(name, candidates, searchDirectories());
}

std::optional<QString> which(const QString &name, const QStringList &candidates, const QStringList &directories)
{
    for (const QString &candidate : candidates)
        if (isExecutableFile(candidate))
            return candidate;
    for (const QString &directory : directories) {
        const QString path = directory + QLatin1Char('/') + name;
        if (isExecutableFile(path))
            return path;
    }
    return std::nullopt;
}

} // namespace Shell
