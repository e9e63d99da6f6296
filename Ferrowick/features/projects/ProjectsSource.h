#pragma once

#include "Ferrowick/model/PassSource.h"

#include <QHash>
#include <QList>
#include <QMetaObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <memory>
#include <mutex>

class ProjectsStore;
namespace Platform {
class RunContainment;
}

// The process trees of the running projects, found again whenever the
// listening ports were read afresh, so each run's server port is the one
// its tree listens on.
struct ProjectTrees {
    QHash<QString, QSet<qint32>> trees;
    friend bool operator==(const ProjectTrees &, const ProjectTrees &) = default;
};

// The projects feature's part of a pass: the folders that hold projects
// (ProjectFolders, the user's files wherever they are) on every pass, and the
// running projects' process trees (ProjectTrees) on every pass that read the
// listening ports.
//
// What the worker reads is taken from the store on the GUI thread whenever
// the folders or the runs change, not as a pass is handed over: the sampler
// hands a pass over before the pause that precedes its read, and a project
// started in that pause belongs in it.
class ProjectsSource final : public PassSource {
public:
    explicit ProjectsSource(ProjectsStore &store);
    ~ProjectsSource() override;

    QString name() const override { return QStringLiteral("projects"); }
    QList<PartType> produces() const override;
    QList<PartType> reads() const override;
    void read(PassWork &work) override;

private:
    struct Run {
        qint32 pid = 0;
        std::shared_ptr<Platform::RunContainment> containment;
    };
    // The store's folders and runs as of its latest change; never changed
    // once made, so the worker reads it without holding the lock.
    struct Taken {
        QStringList roots;
        QHash<QString, Run> running;
    };

    // GUI thread.
    void take();
    std::shared_ptr<const Taken> latest() const;

    ProjectsStore &store_; // GUI thread only
    QList<QMetaObject::Connection> connections_;
    mutable std::mutex mutex_;
    std::shared_ptr<const Taken> taken_; // guarded by mutex_
};
