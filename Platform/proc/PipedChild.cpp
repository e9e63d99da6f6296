#include "Platform/proc/PipedChild.h"

#include "Core/LineSplitter.h"
#include "Platform/base/UniqueFd.h"
#include "Platform/proc/ChildReaper.h"
#include "Platform/proc/RunContainment.h"

#include <QFile>
#include <QFileInfo>

#include <fcntl.h>
#include <poll.h>
#include <pwd.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <vector>

extern char **environ;

namespace Platform {

namespace {

constexpr size_t readChunk = 64 * 1024;
// Reads of one stream before the other gets its turn.
constexpr int readsPerTurn = 16;
// Wake-up interval when the kernel offers no pidfd to wait on.
constexpr int exitCheckMs = 50;
// How often a run whose first process has ended is looked at again when
// nothing announces that its last process ended (each look reads the
// process table).
constexpr int holdCheckMs = 1000;

QString reason(int error) { return QString::fromLocal8Bit(std::strerror(error)); }

bool openPipe(UniqueFd &readEnd, UniqueFd &writeEnd)
{
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0)
        return false;
    readEnd.reset(fds[0]);
    writeEnd.reset(fds[1]);
    ::fcntl(fds[0], F_SETFL, ::fcntl(fds[0], F_GETFL) | O_NONBLOCK);
    return true;
}

// The inherited environment with `overrides` set over it.
std::vector<QByteArray> environmentWith(const QHash<QString, QString> &overrides)
{
    std::vector<QByteArray> out;
    for (char **e = environ; e && *e; ++e) {
        const QByteArray entry(*e);
        const QByteArray name = entry.left(entry.indexOf('='));
        if (!overrides.contains(QString::fromLocal8Bit(name)))
            out.push_back(entry);
    }
    for (auto it = overrides.cbegin(); it != overrides.cend(); ++it)
        out.push_back(it.key().toLocal8Bit() + '=' + it.value().toLocal8Bit());
    return out;
}

// The exit code, or the number of the signal that ended the child.
qint32 statusOf(const siginfo_t &info)
{
    const bool ended = info.si_code == CLD_EXITED || info.si_code == CLD_KILLED || info.si_code == CLD_DUMPED;
    return ended ? info.si_status : -1;
}

// The status once the child has ended, leaving it unreaped: while it is our
// zombie its pid, and so its process group's number, stays taken. Nothing
// while it runs.
std::optional<qint32> endedStatus(pid_t pid)
{
    siginfo_t info{};
    int rc;
    do
        rc = ::waitid(P_PID, id_t(pid), &info, WEXITED | WNOHANG | WNOWAIT);
    while (rc < 0 && errno == EINTR);
    if (rc < 0) // reaped elsewhere: its status is lost
        return -1;
    if (info.si_pid != pid)
        return std::nullopt;
    return statusOf(info);
}

// One output stream being read.
struct Stream {
    int fd = -1;
    bool open = true;
    Core::LineSplitter splitter;

    // Reads what is there now, at most `turns` reads.
    void drain(int turns, const PipedChild::LinesHandler &onLines)
    {
        char buffer[readChunk];
        for (int i = 0; open && i < turns; ++i) {
            const ssize_t n = ::read(fd, buffer, sizeof buffer);
            if (n > 0) {
                const QStringList lines = splitter.feed(QByteArrayView(buffer, n));
                if (!lines.isEmpty())
                    onLines(lines);
                continue;
            }
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
                return;
            // End of the stream, or a read error that ends it.
            const QStringList last = splitter.finish();
            if (!last.isEmpty())
                onLines(last);
            open = false;
        }
    }
};

} // namespace

std::unique_ptr<PipedChild> PipedChild::start(const Launch &launch, LinesHandler onLines, ExitHandler onExit,
                                              QString *error)
{
    auto fail = [&](int err, const QString &text = {}) -> std::unique_ptr<PipedChild> {
        if (error)
            *error = text.isEmpty() ? reason(err) : text;
        return nullptr;
    };
    // A missing folder is the common failure: name it with the reason.
    struct stat st {};
    const QByteArray directory = QFile::encodeName(launch.cwd);
    if (::stat(directory.constData(), &st) != 0)
        return fail(errno, launch.cwd + QStringLiteral(": ") + reason(errno));
    if (!S_ISDIR(st.st_mode))
        return fail(ENOTDIR, launch.cwd + QStringLiteral(": ") + reason(ENOTDIR));

    UniqueFd outRead, outWrite, errRead, errWrite, gateRead, gateWrite, failRead, failWrite;
    if (!openPipe(outRead, outWrite) || !openPipe(errRead, errWrite) || !openPipe(gateRead, gateWrite) ||
        !openPipe(failRead, failWrite))
        return fail(errno);
    // The gate and the failure report are waited on.
    for (const UniqueFd *fd : {&gateRead, &failRead})
        ::fcntl(fd->get(), F_SETFL, ::fcntl(fd->get(), F_GETFL) & ~O_NONBLOCK);
    UniqueFd wake(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
    if (!wake)
        return fail(errno);

    // Everything the child needs is made before the fork: between the fork
    // and the exec of a threaded program only async-signal-safe calls are
    // allowed, so no allocation.
    const QByteArray program = QFile::encodeName(launch.program);
    std::vector<QByteArray> args{program};
    for (const QString &a : launch.arguments)
        args.push_back(a.toUtf8());
    std::vector<char *> argv;
    for (QByteArray &a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<QByteArray> env = environmentWith(launch.environment);
    std::vector<char *> envp;
    for (QByteArray &e : env)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    sigset_t none;
    sigemptyset(&none);
    struct sigaction byDefault {};
    byDefault.sa_handler = SIG_DFL;

    // fork, not posix_spawn: the child has to wait before its exec until it
    // has been placed in its containment, and posix_spawn returns only after
    // the exec.
    ChildReaper::Spawning spawning; // ours to wait for, from its birth
    const pid_t pid = ::fork();
    if (pid < 0)
        return fail(errno);
    if (pid == 0) {
        ::setpgid(0, 0);
        // No blocked signals and default SIGPIPE, whatever this process uses.
        ::sigprocmask(SIG_SETMASK, &none, nullptr);
        ::sigaction(SIGPIPE, &byDefault, nullptr);
        int failure = 0;
        const int null = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
        if (null < 0 || ::dup2(null, STDIN_FILENO) < 0 || ::dup2(outWrite.get(), STDOUT_FILENO) < 0 ||
            ::dup2(errWrite.get(), STDERR_FILENO) < 0 || ::chdir(directory.constData()) != 0)
            failure = errno;
        if (!failure) {
            // Our copy of the gate's write end would keep it shut for ever.
            ::close(gateWrite.get());
            char go;
            while (::read(gateRead.get(), &go, 1) < 0 && errno == EINTR) {
            }
            ::execve(program.constData(), argv.data(), envp.data());
            failure = errno;
        }
        [[maybe_unused]] const ssize_t n = ::write(failWrite.get(), &failure, sizeof failure);
        ::_exit(127);
    }
    spawning.own(pid);
    ::setpgid(pid, pid); // either side may win; both set the same group
    outWrite.reset();
    errWrite.reset();
    failWrite.reset();
    gateRead.reset();
    // Pinned while it is our unreaped child, so the pid cannot have changed hands.
    const int pidFd = int(::syscall(SYS_pidfd_open, pid, 0));
    if (pidFd >= 0)
        ::fcntl(pidFd, F_SETFD, FD_CLOEXEC);
    if (launch.containment)
        launch.containment->place(pid);
    gateWrite.reset(); // lets the child go on to its exec

    int failure = 0;
    ssize_t got;
    do
        got = ::read(failRead.get(), &failure, sizeof failure);
    while (got < 0 && errno == EINTR);
    if (got == ssize_t(sizeof failure)) { // the exec did not happen
        int status = 0;
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
        ChildReaper::release(pid);
        if (pidFd >= 0)
            ::close(pidFd);
        return fail(failure, launch.program + QStringLiteral(": ") + reason(failure));
    }

    std::unique_ptr<PipedChild> child(new PipedChild);
    child->pid_ = pid;
    child->containment_ = launch.containment;
    child->wake_ = wake.release();
    child->reader_ = std::thread(&PipedChild::read, child.get(), outRead.release(), errRead.release(), pidFd,
                                 std::move(onLines), std::move(onExit));
    return child;
}

PipedChild::~PipedChild()
{
    if (wake_ >= 0) {
        const quint64 one = 1;
        [[maybe_unused]] const ssize_t n = ::write(wake_, &one, sizeof one);
    }
    if (reader_.joinable())
        reader_.join();
    if (wake_ >= 0)
        ::close(wake_);
}

void PipedChild::read(int out, int err, int pidFd, LinesHandler onLines, ExitHandler onExit)
{
    UniqueFd outFd(out), errFd(err), exitFd(pidFd);
    Stream streams[2];
    streams[0].fd = out;
    streams[1].fd = err;
    const int watch = containment_ ? containment_->watchFd() : -1;
    bool exited = false, reported = false;
    qint32 status = -1;
    auto lastLook = std::chrono::steady_clock::time_point{};
    for (;;) {
        if (reported && !streams[0].open && !streams[1].open)
            break;
        pollfd fds[5];
        int n = 0;
        int slot[2] = {-1, -1};
        for (int s = 0; s < 2; ++s)
            if (streams[s].open) {
                slot[s] = n;
                fds[n++] = {streams[s].fd, POLLIN, 0};
            }
        const int exitSlot = !exited && exitFd ? n : -1;
        if (exitSlot >= 0)
            fds[n++] = {exitFd.get(), POLLIN, 0};
        const bool holding = exited && !reported;
        const int watchSlot = holding && watch >= 0 ? n : -1;
        if (watchSlot >= 0)
            fds[n++] = {watch, POLLPRI, 0};
        const int wakeSlot = n;
        fds[n++] = {wake_, POLLIN, 0};
        int timeout = -1;
        if (!exited && !exitFd)
            timeout = exitCheckMs;
        else if (holding && watch < 0)
            timeout = holdCheckMs;
        const int ready = ::poll(fds, nfds_t(n), timeout);
        if (ready < 0 && errno != EINTR)
            break;
        if (ready > 0 && fds[wakeSlot].revents)
            break;
        for (int s = 0; s < 2; ++s)
            if (slot[s] >= 0 && fds[slot[s]].revents)
                streams[s].drain(readsPerTurn, onLines);
        bool look = false;
        if (!exited && (exitSlot < 0 || (ready > 0 && fds[exitSlot].revents))) {
            if (const auto ended = endedStatus(pid_)) {
                exited = true;
                status = *ended;
                look = true;
            }
        }
        if (watchSlot >= 0 && ready > 0 && fds[watchSlot].revents) {
            // Read to the end, or the file keeps reporting the same change.
            char buffer[256];
            ::lseek(watch, 0, SEEK_SET);
            while (::read(watch, buffer, sizeof buffer) > 0) {
            }
            look = true;
        }
        const auto now = std::chrono::steady_clock::now();
        if (holding && (ready == 0 || now - lastLook >= std::chrono::milliseconds(holdCheckMs)))
            look = true;
        if (exited && !reported && look) {
            lastLook = now;
            if (!containment_ || !containment_->holdsProcesses()) {
                // What the processes wrote before they ended is in the pipes
                // already: deliver it before the exit.
                for (Stream &s : streams)
                    s.drain(32, onLines);
                // Only now may its pid, and the run's group number, go.
                reap();
                reported = true;
                onExit(status);
            }
        }
    }
    // Stopped before the end: whoever is left to wait for it is the reaper.
    if (!exited_)
        ChildReaper::leave(pid_);
    finished_ = true;
}

void PipedChild::reap()
{
    int status = 0;
    while (::waitpid(pid_, &status, WNOHANG) < 0 && errno == EINTR) {
    }
    exited_ = true;
    ChildReaper::release(pid_);
}

QString PipedChild::loginShell(const std::optional<QString> &accountShell)
{
    static const QStringList posix{QStringLiteral("sh"), QStringLiteral("bash"), QStringLiteral("dash"),
                                   QStringLiteral("zsh"), QStringLiteral("ksh")};
    if (accountShell) {
        const QFileInfo info(*accountShell);
        if (info.isAbsolute() && posix.contains(info.fileName()) && info.isExecutable())
            return *accountShell;
    }
    return QStringLiteral("/bin/bash");
}

// The reentrant form: other threads may read the database meanwhile.
std::optional<QString> PipedChild::accountShell()
{
    const long suggested = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(suggested > 0 ? size_t(suggested) : 16384);
    passwd entry{};
    passwd *found = nullptr;
    if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) != 0 || !found || !found->pw_shell)
        return std::nullopt;
    return QFile::decodeName(found->pw_shell);
}

} // namespace Platform
