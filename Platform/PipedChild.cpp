/*
 * Runs a program with its two output streams on pipes and reports their lines and its exit through
 * handlers. start() prepares everything the child needs, spawns it and hands the read ends, the
 * pidfd and the handlers to a reader thread, which runs read() until the child has ended and both
 * streams are closed. Both handlers run on that thread. The destructor wakes the thread and joins
 * it, so a handler must not destroy the object: the thread would be joining itself. loginShell()
 * and childrenByParent() stand apart and use none of this state.
 */
#include "Platform/PipedChild.h"

#include "Core/LineSplitter.h"
#include "Platform/ProcTable.h"
#include "Platform/UniqueFd.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <fcntl.h>
#include <poll.h>
#include <pwd.h>
#include <signal.h>
#include <spawn.h>
#include <sys/eventfd.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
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

QString reason(int error) { return QString::fromLocal8Bit(std::strerror(error)); }

// Both ends are close-on-exec from birth, so a program started by another thread cannot inherit
// them and hold the pipe open. Only the read end is made non-blocking; the child's end keeps the
// blocking writes that programs expect.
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
        // An overridden name is dropped here and added once below, so the child never sees both
        // values. An empty override gives "NAME=", which sets the variable to empty and does not
        // remove it.
        if (!overrides.contains(QString::fromLocal8Bit(name)))
            out.push_back(entry);
    }
    for (auto it = overrides.cbegin(); it != overrides.cend(); ++it)
        out.push_back(it.key().toLocal8Bit() + '=' + it.value().toLocal8Bit());
    return out;
}

// An exit code and a signal number share one range: exit code 9 and death by SIGKILL both give 9.
qint32 statusOf(int waitStatus)
{
    if (WIFEXITED(waitStatus))
        return WEXITSTATUS(waitStatus);
    if (WIFSIGNALED(waitStatus))
        return WTERMSIG(waitStatus);
    return -1;
}

// The status once the child has ended, reaping it; nothing while it runs.
std::optional<qint32> reapIfEnded(pid_t pid)
{
    int status = 0;
    pid_t rc;
    do
        rc = ::waitpid(pid, &status, WNOHANG);
    while (rc < 0 && errno == EINTR);
    // Reaping frees the pid for reuse, so after a status is returned this must not be called again
    // for the same pid; read() keeps to that with its exited flag.
    if (rc == pid)
        return statusOf(status);
    if (rc < 0) // reaped elsewhere: its status is lost
        return -1;
    return std::nullopt;
}

// One output stream being read.
struct Stream {
    // Borrowed: the UniqueFd in read() closes it.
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
            // The retry uses up one of the turns, so the loop stays bounded even under a stream of
            // signals.
            if (n < 0 && errno == EINTR)
                continue;
            // The pipe is empty but still has a writer; the stream stays open and the next poll
            // waits for more.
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
    struct stat st{};
    const QByteArray directory = QFile::encodeName(launch.cwd);
    // Checked before the spawn because a missing folder and a missing program would both come back
    // from posix_spawn as ENOENT.
    if (::stat(directory.constData(), &st) != 0)
        return fail(errno, launch.cwd + QStringLiteral(": ") + reason(errno));
    if (!S_ISDIR(st.st_mode))
        return fail(ENOTDIR, launch.cwd + QStringLiteral(": ") + reason(ENOTDIR));

    UniqueFd outRead, outWrite, errRead, errWrite;
    if (!openPipe(outRead, outWrite) || !openPipe(errRead, errWrite))
        return fail(errno);
    UniqueFd wake(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
    if (!wake)
        return fail(errno);

    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;
    posix_spawn_file_actions_init(&actions);
    posix_spawnattr_init(&attributes);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    // The copy made by dup2 is not close-on-exec, so descriptors 1 and 2 survive into the program
    // while the pipe's original descriptors close.
    posix_spawn_file_actions_adddup2(&actions, outWrite.get(), STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, errWrite.get(), STDERR_FILENO);
    // The folder changes before the program is started, so a relative program path is looked up
    // from launch.cwd.
    posix_spawn_file_actions_addchdir_np(&actions, directory.constData());
    // Its own process group; no blocked signals and default SIGPIPE, whatever
    // this process uses.
    sigset_t none, defaults;
    sigemptyset(&none);
    sigemptyset(&defaults);
    // An ignored signal stays ignored across exec, so without this a child of a process that
    // ignores SIGPIPE would not end when its reader goes away.
    sigaddset(&defaults, SIGPIPE);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    // Zero makes the child's pid the group id: for pid 4321, a signal sent to group 4321 also
    // reaches descendants that stayed in the group.
    posix_spawnattr_setpgroup(&attributes, 0);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setsigdefault(&attributes, &defaults);

    const QByteArray program = QFile::encodeName(launch.program);
    std::vector<QByteArray> args{program};
    for (const QString &a : launch.arguments)
        args.push_back(a.toUtf8());
    // argv only points into args, as envp points into env, so both must stay alive and unchanged
    // until posix_spawn returns. Each array ends with a null pointer.
    std::vector<char *> argv;
    for (QByteArray &a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<QByteArray> env = environmentWith(launch.environment);
    std::vector<char *> envp;
    for (QByteArray &e : env)
        envp.push_back(e.data());
    envp.push_back(nullptr);

    pid_t pid = -1;
    const int rc = ::posix_spawn(&pid, program.constData(), &actions, &attributes, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    // While this process holds a write end, the read end never reports end of stream and read()
    // would not finish.
    outWrite.reset();
    errWrite.reset();
    if (rc != 0)
        return fail(rc, launch.program + QStringLiteral(": ") + reason(rc));

    std::unique_ptr<PipedChild> child(new PipedChild);
    // pid_ and wake_ must be set before the thread starts, since read() uses both at once.
    child->pid_ = pid;
    child->wake_ = wake.release();
    // The pid cannot pass to another process before the child is reaped, and the thread that reaps
    // it has not started yet. On failure the descriptor is -1 and read() checks at intervals
    // instead.
    const int pidFd = int(::syscall(SYS_pidfd_open, pid, 0));
    if (pidFd >= 0)
        ::fcntl(pidFd, F_SETFD, FD_CLOEXEC);
    // release() gives the descriptors to the thread, which closes them when read() returns.
    child->reader_ = std::thread(&PipedChild::read, child.get(), outRead.release(), errRead.release(), pidFd,
                                 std::move(onLines), std::move(onExit));
    return child;
}

PipedChild::~PipedChild()
{
    if (wake_ >= 0) {
        // The order matters: wake, join, then close, so the thread never polls a closed or reused
        // descriptor. The child gets no signal here, and if it is still running its exit is not
        // reported.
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
    bool exited = false;
    for (;;) {
        // The two conditions can come true in either order: a child may close its output and run
        // on, or end while a descendant still holds a pipe.
        if (exited && !streams[0].open && !streams[1].open)
            break;
        pollfd fds[4];
        int n = 0;
        // Maps each stream to its place in fds, or -1 once closed. A pipe at its end reports a
        // hang-up on every poll, so leaving it in would make the loop spin.
        int slot[2] = {-1, -1};
        for (int s = 0; s < 2; ++s)
            if (streams[s].open) {
                slot[s] = n;
                fds[n++] = {streams[s].fd, POLLIN, 0};
            }
        // A pidfd stays readable after the exit, so it too is polled only until then.
        const int exitSlot = !exited && exitFd ? n : -1;
        if (exitSlot >= 0)
            fds[n++] = {exitFd.get(), POLLIN, 0};
        const int wakeSlot = n;
        fds[n++] = {wake_, POLLIN, 0};
        // Only a running child without a pidfd needs the timer; otherwise the poll sleeps until
        // something happens.
        const int timeout = !exited && !exitFd ? exitCheckMs : -1;
        const int ready = ::poll(fds, nfds_t(n), timeout);
        if (ready < 0 && errno != EINTR)
            break;
        // Being destroyed comes before anything else that is ready, so no handler is called after
        // this point.
        if (ready > 0 && fds[wakeSlot].revents)
            break;
        // At most 16 reads of 64 KiB, 1 MiB in all, go to one stream before the other is served,
        // so a busy stdout cannot starve stderr.
        for (int s = 0; s < 2; ++s)
            if (slot[s] >= 0 && fds[slot[s]].revents)
                streams[s].drain(readsPerTurn, onLines);
        // Without a pidfd there is no slot to look at, so each pass asks waitpid, which does not
        // block.
        if (!exited && (exitSlot < 0 || (ready > 0 && fds[exitSlot].revents))) {
            if (const auto status = reapIfEnded(pid_)) {
                // What the child wrote before it ended is in the pipes
                // already: deliver it before the exit.
                for (Stream &s : streams)
                    s.drain(32, onLines);
                exited = true;
                // Set before the handler runs. Lines can still follow onExit when a descendant
                // keeps writing to a pipe.
                exited_ = true;
                onExit(*status);
            }
        }
    }
    // Reached on every way out of the loop, including a wake-up or a failed poll, so it says the
    // reader is done and not that an exit was reported.
    finished_ = true;
}

// The user's shell is used only when its file name is in the list: "/usr/bin/zsh" is returned if
// it is executable, while "/usr/bin/fish" gives "/bin/bash".
QString PipedChild::loginShell()
{
    static const QStringList posix{QStringLiteral("sh"), QStringLiteral("bash"), QStringLiteral("dash"),
                                   QStringLiteral("zsh"), QStringLiteral("ksh")};
    if (const passwd *pw = ::getpwuid(::getuid()); pw && pw->pw_shell) {
        const QString shell = QFile::decodeName(pw->pw_shell);
        const QFileInfo info(shell);
        if (info.isAbsolute() && posix.contains(info.fileName()) && info.isExecutable())
            return shell;
    }
    return QStringLiteral("/bin/bash");
}

QHash<qint32, QList<qint32>> childrenByParent(const QString &procRoot)
{
    QHash<qint32, QList<qint32>> children;
    const QStringList entries = QDir(procRoot).entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
    QList<std::pair<qint32, qint32>> pairs;
    for (const QString &name : entries) {
        bool ok = false;
        const qint32 pid = name.toInt(&ok);
        // Entries such as "sys" are not processes, and a process may end between the listing and
        // the open; both are skipped.
        if (!ok)
            continue;
        QFile f(procRoot + u'/' + name + QStringLiteral("/stat"));
        if (!f.open(QIODevice::ReadOnly))
            continue;
        if (const auto stat = ProcTable::parseStat(f.read(4096)))
            pairs.append({stat->ppid, pid});
    }
    // The folder names come in text order, "10" before "9". Sorting the number pairs puts each
    // parent's children in ascending order: (1,10), (1,9), (9,12) give 1 → 9, 10 and 9 → 12.
    std::sort(pairs.begin(), pairs.end());
    for (const auto &[ppid, pid] : pairs)
        children[ppid].append(pid);
    return children;
}

} // namespace Platform
