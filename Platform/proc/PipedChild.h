#pragma once

#include <QHash>
#include <QString>
#include <QStringList>

#include <atomic>
#include <functional>
#include <memory>
#include <thread>

namespace Platform {

class RunContainment;

// A long-running child whose output is read line by line for as long as
// anything holds its pipes: forked into a process group of its own, standard
// input from the null device, standard output and standard error on
// close-on-exec pipes of our own, the exit watched through a pidfd. With a
// containment, the child is placed in it while it waits before its exec, so
// nothing it starts can be born outside; its exit is then reported only once
// the containment holds no process any more, and until then the ended child
// is kept unreaped, so the number of its process group cannot pass to another
// group while the run may still be signalled. One reader thread per child
// polls the pipes and the pidfd; the readers go on after the child exits, so
// the output of a background process it left behind is still delivered. A
// child is the reader's to wait for; stopped before that, it is left to the
// child reaper.
class PipedChild {
public:
    // Called on the reader thread: the lines one read completed, in order
    // within each stream; nothing orders one stream against the other.
    using LinesHandler = std::function<void(const QStringList &lines)>;
    // Called once on the reader thread when the child has ended (and with a
    // containment, every process in it): the child's exit code, or the
    // number of the signal that ended it.
    using ExitHandler = std::function<void(qint32 status)>;

    struct Launch {
        QString program;
        QStringList arguments; // after the program's own name
        QString cwd;
        QHash<QString, QString> environment;         // set over the inherited environment
        std::shared_ptr<RunContainment> containment; // optional
    };

    // Started, or nothing with the system's reason in `error`.
    static std::unique_ptr<PipedChild> start(const Launch &launch, LinesHandler onLines, ExitHandler onExit,
                                             QString *error);

    // Stops reading (the child itself is left alone) and waits for the
    // reader thread.
    ~PipedChild();
    PipedChild(const PipedChild &) = delete;
    PipedChild &operator=(const PipedChild &) = delete;

    qint32 pid() const { return pid_; }
    // The child has ended and been reaped: its pid may belong to another
    // process by now.
    bool exited() const { return exited_.load(); }
    // The reader has seen the end of both streams and reported the exit.
    bool finished() const { return finished_.load(); }

    // The shell to run commands with "-lc": the account's shell when it is an
    // absolute, executable POSIX shell (sh, bash, dash, zsh, ksh; a shell of
    // another family would read the command in its own language), else
    // /bin/bash.
    static QString loginShell(const std::optional<QString> &accountShell);
    // The shell the user database names for this user, if any.
    static std::optional<QString> accountShell();

private:
    PipedChild() = default;
    void read(int out, int err, int pidFd, LinesHandler onLines, ExitHandler onExit);
    void reap();

    qint32 pid_ = 0;
    std::shared_ptr<RunContainment> containment_;
    int wake_ = -1; // eventfd that tells the reader to stop
    std::atomic<bool> exited_{false};
    std::atomic<bool> finished_{false};
    std::thread reader_;
};

} // namespace Platform
