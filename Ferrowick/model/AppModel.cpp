#include "Ferrowick/model/AppModel.h"

#include "Ferrowick/engine/Sampler.h"
#include "Ferrowick/engine/WidgetPublisher.h"
#include "Ferrowick/engine/Workspace.h"
#include "Ferrowick/features/clean/CleanStore.h"
#include "Ferrowick/features/docker/DockerStore.h"
#include "Ferrowick/features/guard/GuardStore.h"
#include "Ferrowick/features/localhost/LocalhostStore.h"
#include "Ferrowick/features/projects/ProjectsStore.h"
#include "Ferrowick/features/vitals/VitalsStore.h"
#include "Ferrowick/model/AppSettings.h"
#include "Platform/session/UserDefaults.h"

AppModel::AppModel(AppEnvironment environment, QObject *parent) : QObject(parent), environment_(std::move(environment))
{
    const auto &clock = environment_.clock;
    snapshot_ = Snapshot::empty(Core::Date::now());
    selection_ = Section::overview;
    paletteShown_ = false;
    auto &defaults = *environment_.defaults;
    welcomeShown_ = !defaults.boolValue(QStringLiteral("onboardingDone")).value_or(false);
    windowVisible_ = true;
    // The stores, in the order the rest of the application relies on.
    Workspace &workspace = *environment_.workspace;
    sampler_ = new Sampler(workspace, this);
    localhost_ = new LocalhostStore(this);
    projects_ = new ProjectsStore(defaults, this);
    docker_ = new DockerStore(this);
    clean_ = new CleanStore(CleanStore::desktopEnvironment(workspace, environment_.places), this);
    vitals_ = new VitalsStore(this);
    GuardStore::Environment guardEnvironment;
    guardEnvironment.defaults = &defaults;
    guardEnvironment.workspace = &workspace;
    guardEnvironment.notifications = environment_.notifications;
    guardEnvironment.clock = clock;
    guardStore_ = new GuardStore(guardEnvironment, this);
    if (clock)
        projects_->setClock(clock);
    settings_ = new AppSettings(defaults, nullptr, this);
    sampler_->setHooks({[this] { return projects_->roots(); }, [this] { projects_->refreshPidTrees(); }});
    localhost_->follow(*this);
    if (auto raw = defaults.stringValue(QStringLiteral("initialSection"))) {
        if (auto section = Sections::fromRawValue(*raw))
            setSelection(*section);
    }
}

AppModel::~AppModel() = default;

void AppModel::setSnapshot(const Snapshot &snapshot)
{
    snapshot_ = snapshot;
    emit snapshotChanged();
}

void AppModel::publishPass(const Snapshot &snapshot, const std::optional<Core::VitalsSample> &vitals)
{
    setSnapshot(snapshot);
    if (vitals)
        vitals_->ingest(*vitals, snapshot.memory);
    guardStore_->tick(snapshot);
    if (environment_.widgets)
        // The rows of the snapshot handed in, from the one builder of server rows.
        environment_.widgets->publish(snapshot, vitals.value_or(Core::VitalsSample{}), [this, &snapshot] {
            return localhost_->rows(snapshot, projects_->pidTrees(), docker_->hostPortMap());
        });
}

void AppModel::setSelection(std::optional<Section> section)
{
    if (section == selection_)
        return;
    selection_ = section;
    emit selectionChanged();
}

void AppModel::setPaletteShown(bool value)
{
    if (value == paletteShown_)
        return;
    paletteShown_ = value;
    emit paletteShownChanged();
}

void AppModel::setWelcomeShown(bool value)
{
    if (value == welcomeShown_)
        return;
    welcomeShown_ = value;
    emit welcomeShownChanged();
}

void AppModel::setWindowVisible(bool value)
{
    if (value == windowVisible_)
        return;
    windowVisible_ = value;
    emit windowVisibleChanged();
}

void AppModel::start()
{
    sampler_->start(this);
    docker_->start();
    guardStore_->start();
    settings_->applyDockIconPolicy();
    settings_->applyAppearance();
}

void AppModel::handleNotificationAction(const QString &action, const QHash<QString, QString> &userInfo)
{
    if (action == u"quit") {
        const auto it = userInfo.constFind(QStringLiteral("bundleID"));
        if (it == userInfo.cend())
            return;
        Workspace &ws = workspace();
        for (const auto &app : ws.runningApplications()) {
            if (app.bundleID == *it)
                ws.terminate(app, false);
        }
        return;
    }
    if (action == defaultActionIdentifier || action == u"show")
        emit showMainWindowRequested();
}

MemoryHistory &AppModel::memoryHistory() const { return guardStore_->memoryHistory(); }
