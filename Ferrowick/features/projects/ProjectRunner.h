#pragma once

#include "Core/Date.h"
#include "Core/Project.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <mutex>
#include <optional>

namespace Platform {
class PipedChild;
}

// Turns a project into a running child: its command under the user's login
// shell ("-lc", the command as one argument) in the project's folder, every
// output line handed to the caller, the exit reported, and the whole process
// tree stopped on request. Keeps no output of its own. Thread-safe: the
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

    // `shell` empty: the user's login shell.
    explicit ProjectRunner(QString shell = {});
    ~ProjectRunner();
    ProjectRunner(const ProjectRunner &) = delete;
    ProjectRunner &operator=(const ProjectRunner &) = delete;

    // Launches the project unless its id is already recorded. A failed launch
    // records nothing and calls neither handler.
    StartResult start(const Core::Project &project, LinesHandler onLines, ExitHandler onExit);
    // SIGTERM to the recorded child's descendants, then to the child, and
    // SIGKILL to the survivors after the grace; removes the record. The exit
    // is still reported. Returns without waiting.
    void stop(const QString &id);
    std::optional<qint32> pid(const QString &id) const;
    // Drops the record without signalling (after the exit was handled).
    void forget(const QString &id);

    // Every descendant of `pid`, each after its own descendants, subtrees in
    // the order of their roots (ascending pid).
    static QList<qint32> descendants(qint32 pid);
    static QList<qint32> descendants(qint32 pid, const QHash<qint32, QList<qint32>> &childrenByParent);

    // The variables set over the inherited environment of every command.
    static const QHash<QString, QString> &environment();

private:
    struct Running {
        std::shared_ptr<Platform::PipedChild> process;
        Core::Date startedAt;
    };
    void pruneFinished();

    QString shell_;
    mutable std::mutex mutex_;
    QHash<QString, Running> running_;
    // Children whose output is still being read, recorded or not.
    QList<std::shared_ptr<Platform::PipedChild>> readers_;
};
