#pragma once

#include "Core/ListeningPort.h"
#include "Core/PortHealth.h"
#include "Core/ProcessSample.h"

#include <QHash>
#include <QList>

class PassFeed;
struct Pass;
struct Snapshot;

// Passes built by hand, for the tests that build their own. A test that
// builds a whole snapshot makes its pass with `passOf`; a test that only
// needs servers listening hands their processes and ports over and needs
// neither the pass's type nor the snapshot's.

// A pass of `snapshot` whose listening ports, and what answers on each, are
// the ones given.
Pass passOf(Snapshot snapshot, QList<Core::ListeningPort> ports = {}, QHash<quint16, Core::PortHealth> health = {});

// Makes the feed's latest pass one that saw only `processes`, listening on
// `ports`, each port answering as `health` says; no handler runs.
void setLatestListeners(PassFeed &feed, QList<Core::ProcessSample> processes, QList<Core::ListeningPort> ports = {},
                        QHash<quint16, Core::PortHealth> health = {});
