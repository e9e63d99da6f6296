#pragma once

#include "Ferrowick/engine/SamplerSources.h"
#include "Ferrowick/engine/Workspace.h"
#include "Ferrowick/engine/probes/MemoryProbe.h"
#include "Ferrowick/engine/probes/ProcessProbe.h"

#include <QObject>

#include <atomic>
#include <memory>

// The machine's own readings: its processes and the applications they make,
// its memory, read under `roots`, and the desktop session's own processes
// found by `workspace`'s session watch. `workspace` must outlive the sources.
class SystemSources final : public SamplerSources {
public:
    explicit SystemSources(Workspace &workspace, Platform::SystemRoots roots = {});
    ~SystemSources() override;

    std::optional<qint32> activeWindowPid() override;
    ProcessReading readProcesses(std::optional<qint32> activePid) override;
    Core::MemoryStats readMemory() override;
    QSet<qint32> launchdPIDs(qint64 tick) override;
    QSet<qint32> sessionParts(const QList<Platform::ProcTable::Process> &table) override;
    void publishSessionParts(const QSet<qint32> &parts) override;
    quint32 userID() const override;
    QString homeDirectory() const override;
    qint32 ownPID() const override;

private:
    // The live machine, shared by the probes below.
    const Platform::SystemRoots roots_;
    const QString home_;
    Workspace &workspace_;
    Workspace::Tracker applications_;
    // The worker's: the service manager of the last process reading.
    std::optional<qint32> serviceManager_;
    // The window in front, asked of the display again only once it named
    // another (told on the GUI thread, which hears the display's events).
    QObject activeWatch_;
    bool activeWatched_ = false;
    std::atomic<bool> activeStale_ = true;
    std::optional<qint32> activePid_;
    std::unique_ptr<ProcessProbe> processProbe_;
    MemoryProbe memoryProbe_{roots_};
};
