#pragma once

#include "Core/AppDescriptor.h"
#include "Core/AppGroup.h"
#include "Core/ProcessSample.h"

#include <QHash>
#include <QList>

#include <memory>
#include <optional>

// Folds one pass's flat process list into applications and tools: helpers and
// child processes count under the application that owns them, a developer
// tool outside any bundle stands on its own, and processes of the same bundle
// or executable share one group.
namespace Core::ProcessGrouper {

// Pids missing from `cpuPercent` or `energy` count 0 there. The result is
// sorted by footprint, largest first.
QList<AppGroup> group(const QList<ProcessSample> &samples, const QList<AppDescriptor> &apps,
                      const QHash<qint32, double> &cpuPercent, const QHash<qint32, double> &energy);

// Gives every group whose name another group in `groups` shares the
// distinction that tells them apart: the fewest trailing folders of its
// bundle or executable that differ between them, else its leader's pid.
void tellApart(QList<AppGroup> &groups);

struct Plan;

// What a process's own path and arguments say for its grouping: the bundle it
// belongs to and whether it is a developer tool.
struct Traits {
    std::optional<QString> bundle;
    bool tool = false;
};

// Groups pass after pass like group(), with the same result, but keeps how
// the last list fell into groups: while no process started, ended or changed
// its parent, executable or arguments, and the applications stayed the same,
// a pass only adds up the figures instead of walking every parent chain.
class Memo {
public:
    QList<AppGroup> group(const QList<ProcessSample> &samples, const QList<AppDescriptor> &apps,
                          const QHash<qint32, double> &cpuPercent, const QHash<qint32, double> &energy);

    // How many times the grouping was worked out from the parents.
    int plansMade() const { return plansMade_; }

private:
    // The traits of each sample, worked out again only for a process whose
    // path, arguments or application root changed: a process table under a
    // build's churn changes every pass, most of its processes do not.
    QList<Traits> traitsFor(const QList<ProcessSample> &samples);
    struct Known {
        QString path;
        ArgumentArea arguments;
        std::optional<QString> bundleRoot;
        Traits traits;
        quint64 round = 0; // the last call that listed the process
    };
    QHash<qint32, Known> known_;
    quint64 round_ = 0;

    QList<ProcessSample> samples_;
    QList<AppDescriptor> apps_;
    std::shared_ptr<const Plan> plan_;
    int plansMade_ = 0;
};

} // namespace Core::ProcessGrouper
