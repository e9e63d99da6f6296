#pragma once

#include "Ferrowick/model/PassSource.h"

#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>
#include <memory>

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
class ProjectsSource final : public PassSource {
public:
    explicit ProjectsSource(ProjectsStore &store);
    ~ProjectsSource() override;

    QString name() const override { return QStringLiteral("projects"); }
    QList<PartType> produces() const override;
    QList<PartType> reads() const override;
    void prepare() override;
    void read(PassWork &work) override;

private:
    struct Run {
        qint32 pid = 0;
        std::shared_ptr<Platform::RunContainment> containment;
    };

    ProjectsStore &store_; // GUI thread only: prepare
    // What prepare takes for the worker.
    QStringList roots_;
    QHash<QString, Run> running_;
};
