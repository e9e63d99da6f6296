#pragma once

#include "Core/AppDescriptor.h"
#include "Core/AppGroup.h"
#include "Core/ProcessSample.h"

#include <QHash>
#include <QList>

#include <memory>
#include <optional>
#include <vector>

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
// the last list fell into groups. While no process started, ended or changed
// its parent, executable or arguments, and the applications stayed the same,
// a pass only adds up the figures; when a few did, in a list in pid order,
// only the processes whose leader could have changed are walked again.
class Memo {
public:
    QList<AppGroup> group(const QList<ProcessSample> &samples, const QList<AppDescriptor> &apps,
                          const QHash<qint32, double> &cpuPercent, const QHash<qint32, double> &energy);

    // How many times the grouping was worked out from the parents of every
    // process, and how many times from those of the processes that changed.
    int plansMade() const { return plansMade_; }
    int patchesMade() const { return patchesMade_; }

private:
    QList<ProcessSample> samples_;
    QList<AppDescriptor> apps_;
    // For each of samples_: what its texts say, the index of its leader
    // (-1: none) and the steps to it.
    QList<Traits> traits_;
    std::vector<qsizetype> leaders_;
    std::vector<qint32> depths_;
    // The leaders above hold whatever order they were worked out in, so a
    // pass may start from them.
    bool orderFree_ = false;
    bool sortedBefore_ = false; // samples_ in strictly rising pid order
    std::shared_ptr<const Plan> plan_;
    int plansMade_ = 0;
    int patchesMade_ = 0;
};

} // namespace Core::ProcessGrouper
