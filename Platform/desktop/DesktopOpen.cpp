#include "Platform/desktop/DesktopOpen.h"

#include "Platform/base/UniqueFd.h"

#include <QByteArray>
#include <QDesktopServices>
#include <QFile>
#include <QObject>
#include <QSocketNotifier>
#include <QStandardPaths>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char **environ;

namespace Platform::DesktopOpen {

namespace {

// Starts the program with one argument: standard input from the null
// device, no signal blocked, SIGPIPE at its default (we ignore it, and an
// ignored signal stays ignored across exec), in a session of its own.
pid_t spawn(const QByteArray &program, const QByteArray &argument)
{
    char *argv[] = {const_cast<char *>(program.constData()), const_cast<char *>(argument.constData()), nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t none;
    sigemptyset(&none);
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    pid_t pid = -1;
    const int error = posix_spawn(&pid, program.constData(), &actions, &attributes, argv, environ);
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    return error == 0 ? pid : -1;
}

// Told, on the event loop of the thread that made it, when the process
// behind the pidfd ends; reaps it, answers, and goes.
class ExitWatch : public QObject {
public:
    ExitWatch(int pidFd, Done done)
        : fd_(pidFd), done_(std::move(done)), notifier_(fd_.get(), QSocketNotifier::Read, this)
    {
        connect(&notifier_, &QSocketNotifier::activated, this, &ExitWatch::ended);
    }

private:
    void ended()
    {
        notifier_.setEnabled(false);
        siginfo_t info{};
        int rc;
        do
            rc = ::waitid(idtype_t(P_PIDFD), id_t(fd_.get()), &info, WEXITED);
        while (rc != 0 && errno == EINTR);
        const bool opened = rc == 0 && info.si_code == CLD_EXITED && info.si_status == 0;
        if (done_)
            done_(opened);
        deleteLater();
    }

    UniqueFd fd_;
    Done done_;
    QSocketNotifier notifier_;
};

} // namespace

void through(const QString &program, const QUrl &url, Done done)
{
    const QByteArray argument = url.toString(QUrl::FullyEncoded).toUtf8();
    // A URL always starts with its scheme; anything else could be read as
    // an option.
    const pid_t pid = argument.isEmpty() || argument.startsWith('-') || program.isEmpty()
                          ? -1
                          : spawn(QFile::encodeName(program), argument);
    if (pid < 0) {
        if (done)
            done(false);
        return;
    }
    const int pidFd = int(::syscall(SYS_pidfd_open, pid, 0));
    if (pidFd < 0) {
        // Kernels before 5.3: the end cannot be watched on the event loop.
        // The start is the answer; a thread of its own reaps the program.
        std::thread([pid] {
            int status;
            while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
            }
        }).detach();
        if (done)
            done(true);
        return;
    }
    new ExitWatch(pidFd, std::move(done)); // deletes itself once the program has ended
}

Opener system()
{
    return [](const QUrl &url, Done done) {
        const QString xdgOpen = QStandardPaths::findExecutable(QStringLiteral("xdg-open"));
        if (!xdgOpen.isEmpty()) {
            through(xdgOpen, url, std::move(done));
            return;
        }
        const bool opened = QDesktopServices::openUrl(url);
        if (done)
            done(opened);
    };
}

} // namespace Platform::DesktopOpen
