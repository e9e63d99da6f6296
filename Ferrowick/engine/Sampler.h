#pragma once

#include "Core/AppDescriptor.h"
#include "Core/ListeningPort.h"
#include "Core/PortHealth.h"
#include "Core/ProcessGrouper.h"
#include "Core/VitalsSample.h"
#include "Ferrowick/model/Snapshot.h"

#include <QCoroTask>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <functional>
#include <memory>
#include <optional>

class AppModel;
class SamplerSources;
class Workspace;

// The heartbeat: reads the machine every 2 s while the main window is visible
// and every 10 s while it is not, builds a snapshot and fans it out.
class Sampler : public QObject {
    Q_OBJECT
public:
    // With the system's own probes, feeding `workspace` each pass.
    explicit Sampler(Workspace &workspace, QObject *parent = nullptr);
    // With given sources (tests). The sampler takes ownership.
    Sampler(SamplerSources *sources, QObject *parent = nullptr);
    ~Sampler() override;

    // Starts the loop once; later calls do nothing. When the application is
    // about to quit, the loop stops and the readings in flight are abandoned.
    void start(AppModel *model);
    bool isRunning() const { return running_; }
    void stop() { stopRequested_ = true; }
    // Stops the loop and ends the readings in flight that could hold up
    // quitting (the health probes of a silent port).
    void abandon();

    // One pass. A forced pass waits for a pass in progress to finish first,
    // so an older snapshot never lands after a newer one.
    QCoro::Task<> tick(AppModel *model, bool force);

    qint64 tickCount() const { return tick_; }
    const QList<Core::ListeningPort> &lastPorts() const { return lastPorts_; }
    bool hasCachedApps() const { return apps_.has_value(); }
    SamplerSources &sources() const { return *sources_; }

    // What a pass asks of the rest of the application without knowing who
    // answers: the folders whose processes are never orphans, and who wants
    // to hear that the listening ports were read afresh (the projects, to
    // find the port each run serves on). Unset: none and nobody.
    struct Hooks {
        std::function<QStringList()> projectRoots;
        std::function<void()> portsRefreshed;
    };
    void setHooks(Hooks hooks) { hooks_ = std::move(hooks); }

signals:
    // Emitted after each pass's fan-out (tests and tools wait on it).
    void passFinished(qint64 tick);

private:
    QCoro::Task<> loop(QPointer<AppModel> model);
    QCoro::Task<> runPass(AppModel *model, bool force);

    SamplerSources *sources_ = nullptr;
    Hooks hooks_;
    bool running_ = false;
    bool stopRequested_ = false;
    bool passInProgress_ = false;
    QList<Core::ListeningPort> lastPorts_;
    QHash<quint16, Core::PortHealth> lastHealth_;
    qint64 tick_ = 0;
    std::optional<QList<Core::AppDescriptor>> apps_;
    Core::ProcessGrouper::Memo grouping_;
};
