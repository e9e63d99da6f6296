#pragma once

#include "Ferrowick/features/projects/ProjectRunner.h"

#include <QList>
#include <QTemporaryDir>

#include <atomic>
#include <memory>
#include <optional>

// Project runs that start no process: each launch is recorded, and the test
// hands the runner the child's output and exit as its reader would. Runs are
// held as process groups read from an empty process table, and signals are
// only noted, so nothing of the machine is read or signalled.
class ScriptedRuns {
public:
    struct Run {
        Platform::PipedChild::Launch launch;
        Platform::PipedChild::LinesHandler lines;
        Platform::PipedChild::ExitHandler exit;
        std::shared_ptr<std::atomic<bool>> finished = std::make_shared<std::atomic<bool>>(false);
    };
    struct Signal {
        Platform::RunContainment *run;
        int signal;
    };

    QList<Run> runs;
    QList<Signal> signalled;
    // The next launch fails with this reason.
    std::optional<QString> refuse;
    // What the runner waits out the grace for; the test runs it.
    QList<std::function<void()>> afterGrace;

    ProjectRunner::Options options()
    {
        ProjectRunner::Options o;
        o.containment.kinds = {Platform::RunContainment::Kind::processGroup};
        o.containment.procRoot = noProcesses_.path();
        o.spawn = [this](const Platform::PipedChild::Launch &launch, Platform::PipedChild::LinesHandler onLines,
                         Platform::PipedChild::ExitHandler onExit,
                         QString *error) -> std::unique_ptr<ProjectRunner::Child> {
            if (refuse) {
                *error = *std::exchange(refuse, std::nullopt);
                return nullptr;
            }
            runs.append({launch, std::move(onLines), std::move(onExit)});
            return std::make_unique<Child>(firstPid + qint32(runs.size()) - 1, runs.last().finished);
        };
        o.signalRun = [this](Platform::RunContainment &run, int signal) { signalled.append({&run, signal}); };
        o.afterGrace = [this](std::function<void()> work) { afterGrace.append(std::move(work)); };
        o.waitOutGrace = [](const std::function<bool()> &) {};
        return o;
    }

    // Run `n`'s child has ended with `status`, all its output handed on.
    void exit(qsizetype n, qint32 status)
    {
        runs[n].exit(status);
        *runs[n].finished = true;
    }

    // The pid the n-th launch is given.
    static constexpr qint32 firstPid = 4000;

private:
    class Child : public ProjectRunner::Child {
    public:
        Child(qint32 pid, std::shared_ptr<std::atomic<bool>> finished) : pid_(pid), finished_(std::move(finished)) {}
        qint32 pid() const override { return pid_; }
        bool finished() const override { return *finished_; }

    private:
        qint32 pid_;
        std::shared_ptr<std::atomic<bool>> finished_;
    };

    QTemporaryDir noProcesses_;
};
