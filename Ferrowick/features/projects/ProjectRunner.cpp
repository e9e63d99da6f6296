#include "Ferrowick/features/projects/ProjectRunner.h"

#include "Ferrowick/services/ProcessControl.h"
#include "Platform/PipedChild.h"

#include <QSet>

#include <functional>

ProjectRunner::ProjectRunner(QString shell) : shell_(shell.isEmpty() ? Platform::PipedChild::loginShell() : shell) {}

ProjectRunner::~ProjectRunner()
{
    // Ends the readers (the children themselves are left to stopAll).
    std::lock_guard lock(mutex_);
    running_.clear();
    readers_.clear();
}

const QHash<QString, QString> &ProjectRunner::environment()
{
    static const QHash<QString, QString> vars{{QStringLiteral("FORCE_COLOR"), QStringLiteral("0")},
                                              {QStringLiteral("NO_COLOR"), QStringLiteral("1")},
                                              {QStringLiteral("FERROWICK"), QStringLiteral("1")}};
    return vars;
}

void ProjectRunner::pruneFinished()
{
    readers_.removeIf([](const std::shared_ptr<Platform::PipedChild> &c) { return c->finished(); });
}

ProjectRunner::StartResult ProjectRunner::start(const Core::Project &project, LinesHandler onLines,
                                                ExitHandler onExit)
{
    std::lock_guard lock(mutex_);
    if (running_.contains(project.id))
        return {StartResult::Outcome::alreadyRecorded, {}};
    pruneFinished();
    const QString id = project.id;
    QString error;
    std::shared_ptr<Platform::PipedChild> child = Platform::PipedChild::start(
        {shell_, {QStringLiteral("-lc"), project.command}, project.cwd, environment()},
        [id, onLines = std::move(onLines)](const QStringList &lines) { onLines(id, lines); },
        [id, onExit = std::move(onExit)](qint32 status) { onExit(id, status); }, &error);
    if (!child)
        return {StartResult::Outcome::failed, error};
    running_.insert(id, {child, Core::Date::now()});
    readers_.append(child);
    return {StartResult::Outcome::launched, {}};
}

void ProjectRunner::stop(const QString &id)
{
    std::shared_ptr<Platform::PipedChild> child;
    {
        std::lock_guard lock(mutex_);
        const auto it = running_.constFind(id);
        if (it == running_.cend())
            return;
        child = it->process;
        running_.erase(it);
    }
    // A shell that has ended and been reaped has no children left, and its
    // pid may have been given to another process: nothing to signal.
    if (child->exited())
        return;
    QList<qint32> list = descendants(child->pid());
    list.append(child->pid());
    ProcessControl::killTree(list, false);
}

std::optional<qint32> ProjectRunner::pid(const QString &id) const
{
    std::lock_guard lock(mutex_);
    const auto it = running_.constFind(id);
    if (it == running_.cend())
        return std::nullopt;
    return it->process->pid();
}

void ProjectRunner::forget(const QString &id)
{
    std::lock_guard lock(mutex_);
    running_.remove(id);
}

QList<qint32> ProjectRunner::descendants(qint32 pid)
{
    return descendants(pid, Platform::childrenByParent());
}

QList<qint32> ProjectRunner::descendants(qint32 pid, const QHash<qint32, QList<qint32>> &childrenByParent)
{
    QList<qint32> out;
    QSet<qint32> seen{pid}; // a pid reused while the table was read must not loop
    std::function<void(qint32)> walk = [&](qint32 parent) {
        const QList<qint32> children = childrenByParent.value(parent);
        QList<qint32> fresh;
        for (qint32 c : children)
            if (!seen.contains(c)) {
                seen.insert(c);
                fresh.append(c);
            }
        for (qint32 c : fresh)
            walk(c);
        out += fresh;
    };
    walk(pid);
    return out;
}
