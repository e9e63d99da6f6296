#pragma once

#include "Core/Date.h"
#include "Core/Project.h"
#include "Platform/proc/PipedChild.h"
#include "Platform/proc/RunContainment.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <mutex>
#include <optional>

// Turns a project into a running child: its command under the user's login
// shell ("-lc", the command as one argument) in the project's folder, every
// output line handed to the caller, the exit reported, and every process of
// the run stopped on request. Each run is held in a containment of its own
// (a scope, a cgroup, or its process group with us as subreaper), so what the
// shell leaves running is still the run's: the exit is reported once the
// last of them has ended. Keeps no output of its own. Thread-safe: the
// record table is guarded by a lock; the handlers run on the child's reader
// thread.
class ProjectRunner {
public:
    // The lines one read completed (a batch keeps the cost per line low).
    using LinesHandler = std::function<void(const QString &id, const QStringList &lines)>;
    using ExitHandler = std::function<void(const QString &id, qint32 status)>;

    struct StartResult {
        enum class Outcome { launched, alreadyRecorded, failed } outcome = Outcome::failed;
        QString error; // the system's reason when the launch failed
    };

    // A launched child as the runner holds it; dropped, its output is no
    // longer read.
    class Child {
    public:
        virtual ~Child() = default;
        virtual qint32 pid() const = 0;
        // The exit has been reported and no more output will come.
        virtual bool finished() const = 0;
    };
    // Launches a run's child, its output and exit handed to the handlers on
    // a thread of its own; nothing, with the system's reason in `error`,
    // when it cannot.
    using Spawner = std::function<std::unique_ptr<Child>(const Platform::PipedChild::Launch &launch,
                                                         Platform::PipedChild::LinesHandler onLines,
                                                         Platform::PipedChild::ExitHandler onExit, QString *error)>;

    struct Options {
        Platform::RunContainment::Options containment;
        // Default: a Platform::PipedChild.
        Spawner spawn;
        // Runs `work` once the grace after SIGTERM is over, without
        // blocking. Default: a timer of the application object.
        std::function<void(std::function<void()> work)> afterGrace;
        // Blocks until `ended` holds or the grace is over (at quit, where no
        // timer will fire any more).
        std::function<void(const std::function<bool()> &ended)> waitOutGrace;
        // The login shell the user database names for the user running us;
        // nothing when it has no entry for them. Default: getpwuid.
        std::function<std::optional<QString>()> accountShell;
        // Sends SIGTERM or SIGKILL to every process of one run. Default: the
        // run's containment signals its own members (see RunContainment).
        std::function<void(Platform::RunContainment &run, int signal)> signalRun;
    };

    // `shell` empty: the user's login shell.
    explicit ProjectRunner(QString shell = {}, Options options = {});

    // The shell runs start under (`Platform::PipedChild::loginShell`).
    const QString &shell() const { return shell_; }
    ~ProjectRunner();
    ProjectRunner(const ProjectRunner &) = delete;
    ProjectRunner &operator=(const ProjectRunner &) = delete;

    // Launches the project unless its id is already recorded. A failed launch
    // records nothing and calls neither handler.
    StartResult start(const Core::Project &project, LinesHandler onLines, ExitHandler onExit);
    // SIGTERM to every process of the recorded run, SIGKILL to all that are
    // left after the grace; removes the record. The exit is still reported.
    // Returns without waiting.
    void stop(const QString &id);
    // The same for every run that still has processes, waiting out the
    // grace before the SIGKILL (at quit).
    void stopAll();
    std::optional<qint32> pid(const QString &id) const;
    // The living processes of the recorded run, its shell among them.
    QList<qint32> processes(const QString &id) const;
    // How the recorded run is held.
    std::optional<Platform::RunContainment::Kind> containment(const QString &id) const;
    // What holds each recorded run, to list its processes from any thread
    // (RunContainment::processes) for as long as the caller keeps it.
    QHash<QString, std::shared_ptr<Platform::RunContainment>> containments() const;
    // Drops the record without signalling (after the exit was handled).
    void forget(const QString &id);

    // The variables set over the inherited environment of every command.
    static const QHash<QString, QString> &environment();

private:
    struct Running {
        std::shared_ptr<Child> process;
        std::shared_ptr<Platform::RunContainment> containment;
        Core::Date startedAt;
    };
    struct Reader {
        std::shared_ptr<Child> process;
        std::shared_ptr<Platform::RunContainment> containment;
    };
    void pruneFinished();

    QString shell_;
    Options options_;
    mutable std::mutex mutex_;
    QHash<QString, Running> running_;
    // Children whose output is still being read, recorded or not.
    QList<Reader> readers_;
};
