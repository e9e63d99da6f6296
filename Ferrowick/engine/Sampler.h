#pragma once

#include "Core/ProcessGrouper.h"
#include "Ferrowick/engine/PassPause.h"
#include "Ferrowick/engine/Strand.h"
#include "Ferrowick/engine/Workspace.h"
#include "Platform/proc/SystemRoots.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <atomic>
#include <chrono>
#include <memory>
#include <optional>

class PassFeed;
class PassSource;
struct Pass;
class SamplerSources;

// The heartbeat: a pass every 2 s while the main window is shown and every
// 10 s while it is not. A pass reads the machine's processes and memory,
// groups them, runs the sources the features registered, finds the orphans
// and the desktop session's own processes and tells what changed since the
// pass before, all on the sampler's worker, which also waits out the pause
// before each pass; the GUI thread wakes once for the finished pass, which
// goes to the workspace and then to the feed.
class Sampler : public QObject {
    Q_OBJECT
public:
    // With the system's own readings under `machine`; the workspace learns
    // each pass's applications and must outlive the sampler.
    Sampler(PassFeed &feed, Workspace &workspace, Platform::SystemRoots machine = {}, QObject *parent = nullptr);
    // With given readings (tests), and a workspace to feed or none.
    Sampler(PassFeed &feed, std::unique_ptr<SamplerSources> sources, Workspace *workspace = nullptr,
            QObject *parent = nullptr);
    ~Sampler() override;

    // Starts the loop once; later calls do nothing. When the application is
    // about to quit, the loop stops and the readings in flight are abandoned.
    void start();
    bool isRunning() const { return running_; }
    // Stops the loop; its pass still in its pause is not read.
    void stop();
    // Stops the loop and ends the readings in flight that could hold up
    // quitting (the health probes of a silent port).
    void abandon();

    // One pass, now. A forced pass reads every source and waits for a pass
    // in progress to finish first, so an older pass never lands after a
    // newer one; the loop's pass still in its pause begins at once instead,
    // as the forced pass.
    QCoro::Task<> tick(bool force);

    qint64 tickCount() const { return tick_; }
    SamplerSources &sources() const { return *sources_; }

signals:
    // Emitted after each pass is delivered, or dropped in its pause as the
    // loop stops (tests and tools wait on it).
    void passFinished(qint64 tick);

private:
    // What a pass takes from the GUI thread as it is handed over.
    struct Start {
        qint64 tick = 0;
        bool forced = false;
        std::chrono::milliseconds pause{0}; // waited on the worker first
        bool shown = true;                  // as the pause ends
        std::optional<qint32> activePid;    // as the pause ends
    };
    // What comes back to it; no pass when the sampler stopped in the pause.
    // The pass is held by pointer so that following the sampler needs no
    // pass type: a change of the snapshot rebuilds only its readers.
    struct Finished {
        std::shared_ptr<Pass> pass;
        std::optional<Workspace::Tracker::Applications> desktop;
        std::optional<qint32> activePid;
        QSet<qint32> session; // the desktop session's processes
    };

    QCoro::Task<> loop();
    QCoro::Task<> pass(bool force, std::chrono::milliseconds pause);
    QCoro::Task<> runPass(bool force, std::chrono::milliseconds pause);
    // The pass itself, on the worker, after its pause.
    Finished build(Start start);

    PassFeed &feed_;
    Workspace *workspace_ = nullptr;
    std::unique_ptr<SamplerSources> sources_;
    bool running_ = false;
    bool stopRequested_ = false;
    // Handed to the worker when it changes, not with every pass.
    std::atomic<bool> shown_ = true;
    bool passInProgress_ = false;
    qint64 tick_ = 0;
    bool delivered_ = false; // a pass was delivered to the feed

    // The worker's state.
    struct Worker {
        Core::ProcessGrouper::Memo grouping;
        std::unique_ptr<const Pass> previous;
        QSet<const PassSource *> read; // the sources that have read at least once
    } worker_;
    PassPause pause_;
    // Last, so it is destroyed first and waits for the pass on it.
    Strand strand_{QStringLiteral("sampler")};
};
