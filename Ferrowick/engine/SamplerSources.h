#pragma once

#include "Core/AppDescriptor.h"
#include "Core/MemoryStats.h"
#include "Core/ProcessSample.h"
#include "Ferrowick/engine/PassPause.h"
#include "Ferrowick/engine/Workspace.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <chrono>
#include <optional>

// The machine as every pass reads it, whatever features are installed: its
// processes, its memory and the service manager's jobs. The application
// reads the system; tests hand in recorded readings and a clock. The
// readings are taken on the sampler's worker, one pass at a time.
class SamplerSources {
public:
    struct ProcessReading {
        QList<Core::ProcessSample> processes;
        QHash<qint32, double> cpuPercent;
        QHash<qint32, double> energy;
        // The running applications the processes are grouped under.
        QList<Core::AppDescriptor> apps;
        // The desktop's applications as this reading shows them, for the
        // workspace; none leaves the workspace as it is.
        std::optional<Workspace::Tracker::Applications> desktop;
        // The processes that adopt orphans: pid 1 and the user's service
        // manager.
        QSet<qint32> reapers{1};
        // The table as read, for what reads it on the GUI thread.
        QList<Platform::ProcTable::Process> table;
    };

    virtual ~SamplerSources() = default;

    // Worker, as a pass begins: the pid of the window in front, when the
    // display tells it.
    virtual std::optional<qint32> activeWindowPid() { return std::nullopt; }

    // Worker.
    virtual ProcessReading readProcesses(std::optional<qint32> activePid) = 0;
    virtual Core::MemoryStats readMemory() = 0;
    // The service manager's job pids, refreshed as the pass number asks.
    virtual QSet<qint32> launchdPIDs(qint64 tick) = 0;

    // Any thread.
    virtual quint32 userID() const = 0;
    virtual QString homeDirectory() const = 0;
    virtual qint32 ownPID() const = 0;

    // Worker, once the processes are read: the desktop session's own
    // processes among the pass's process table. They are never orphans.
    virtual QSet<qint32> sessionParts(const QList<Platform::ProcTable::Process> &table)
    {
        Q_UNUSED(table);
        return {};
    }
    // GUI thread, as the pass is delivered: the parts found for it become
    // the answer of who is the desktop session's, with the pass that shows
    // them and not before.
    virtual void publishSessionParts(const QSet<qint32> &parts) { Q_UNUSED(parts); }
    // Worker: the pause before a pass. It ends early when `pause` is cut
    // short (a pass asked for now) or stopped (the sampler goes).
    virtual void sleep(std::chrono::milliseconds duration, PassPause &pause) { pause.wait(duration); }
    // Ends the readings in flight that could hold up quitting; they give no
    // result from then on.
    virtual void abandon() {}
};
