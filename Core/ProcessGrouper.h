#pragma once

#include "Core/AppDescriptor.h"
#include "Core/AppGroup.h"
#include "Core/ProcessSample.h"

#include <QHash>
#include <QList>

// Folds one pass's flat process list into applications and tools: helpers and
// child processes count under the application that owns them, a developer
// tool outside any bundle stands on its own, and processes of the same bundle
// or executable share one group.
namespace Core::ProcessGrouper {

// Pids missing from `cpuPercent` or `energy` count 0 there. The result is
// sorted by footprint, largest first.
QList<AppGroup> group(const QList<ProcessSample> &samples, const QList<AppDescriptor> &apps,
                      const QHash<qint32, double> &cpuPercent, const QHash<qint32, double> &energy);

} // namespace Core::ProcessGrouper
