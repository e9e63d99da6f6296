#pragma once

#include "Core/Date.h"
#include "Core/ProcessSample.h"
#include "Ferrowick/engine/Strand.h"
#include "Platform/proc/ProcTable.h"
#include "Platform/proc/SystemRoots.h"

#include <QCoroTask>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <array>
#include <functional>
#include <memory>
#include <optional>

// Reads every process once per sampler pass and turns it into samples, with
// each process's CPU rate from the difference to the previous pass. An actor:
// its state lives behind its own strand and is touched only there.
class ProcessProbe {
public:
    // The installed application an executable belongs to (its bundle
    // stand-in); no bundle roots when unset.
    using BundleRootFor = std::function<std::optional<QString>(const QString &exe)>;

    struct Result {
        QList<Core::ProcessSample> processes;
        QHash<qint32, double> cpuPercent; // 100 = one processor busy for the whole interval
        QHash<qint32, double> energy;     // Linux has no energy counter: always empty
        // The raw rows the samples came from. Arguments and environment are in a
        // row only when they were read this pass (once per incarnation).
        QList<Platform::ProcTable::Process> table;
    };

    // Working directory, arguments and environment are read only for the
    // processes of the roots' uid; the clock is read once per pass.
    explicit ProcessProbe(Platform::SystemRoots roots = {}, BundleRootFor bundleRootFor = {});
    ~ProcessProbe();
    ProcessProbe(const ProcessProbe &) = delete;
    ProcessProbe &operator=(const ProcessProbe &) = delete;

    // One pass over all processes. This and launchdPIDs are called from one
    // thread, the one that awaits them.
    QCoro::Task<Result> sample();
    // The pids of the user's running services, from the latest pass's table;
    // refreshed on passes 1, 11, 21, … and on every pass while empty.
    QCoro::Task<QSet<qint32>> launchdPIDs(qint64 tick);
    // The same two, waited for on the calling thread (the sampler's worker).
    // A probe is read either way, never both.
    Result read();
    QSet<qint32> readLaunchdPIDs(qint64 tick);

private:
    struct CPUReading {
        quint64 cpuTimeNs = 0;
        quint64 energyNJ = 0;
        Core::Date time;
    };
    // Arguments and environment of one process incarnation. Linux names an
    // incarnation exactly by its start ticks, which stay put when the wall
    // clock (and with it the computed start time) is stepped.
    struct Environment {
        quint64 startTicks = 0;
        Core::Date startTime;
        QHash<QString, QString> environment;
        Core::ArgumentArea arguments;
    };

    // What a process's path tells, per incarnation.
    struct Identity {
        quint64 startTicks = 0;
        QString path;
        QString name;
        std::optional<QString> bundleRoot;
    };

    Result samplePass();
    QSet<qint32> launchdPass() const;

    const Platform::SystemRoots roots_;
    const BundleRootFor bundleRootFor_;

    // All that is kept of one process between passes.
    struct Known {
        quint64 pass = 0; // the last pass that saw it
        std::optional<CPUReading> cpu;
        std::optional<Identity> identity;
        std::optional<Environment> environment; // the roots' uid only
    };

    // The lists of the last few passes, filled again in place once no copy
    // handed out holds them: at a thousand processes a pass's rows take
    // hundreds of kilobytes, which, freed and taken anew each pass, the heap
    // gives back to the system and faults in again, and most rows are as
    // they were. A list is handed back with the rows an earlier pass left
    // in it; a list still held is let go of and a new one made.
    template <typename T>
    class Recycled {
    public:
        QList<T> &take()
        {
            for (QList<T> &list : lists_) {
                if (list.isDetached())
                    return list;
            }
            QList<T> &list = lists_[next_++ % lists_.size()];
            list = QList<T>();
            return list;
        }

    private:
        std::array<QList<T>, 3> lists_;
        size_t next_ = 0;
    };

    // Strand state.
    QHash<qint32, Known> known_;
    quint64 passes_ = 0;
    std::unique_ptr<Platform::ProcTable::Scanner> scanner_;
    QList<Platform::ProcTable::Process> lastTable_;
    Recycled<Platform::ProcTable::Process> tables_;
    Recycled<Core::ProcessSample> samples_;

    // The caller's side: the service pids of the latest refresh.
    QSet<qint32> cachedLaunchd_;

    // Last, so it is destroyed first and waits for work that uses the state.
    Strand strand_{QStringLiteral("process-probe")};
};
