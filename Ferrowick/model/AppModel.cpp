#include "Ferrowick/model/AppModel.h"

#include "Ferrowick/model/AppSettings.h"
#include "Ferrowick/features/clean/CleanStore.h"
#include "Ferrowick/features/docker/DockerStore.h"
#include "Ferrowick/features/guard/GuardStore.h"
#include "Ferrowick/features/localhost/LocalhostStore.h"
#include "Ferrowick/features/projects/ProjectsStore.h"
#include "Ferrowick/engine/Sampler.h"
#include "Ferrowick/features/vitals/VitalsStore.h"
#include "Ferrowick/engine/WidgetPublisher.h"
#include "Ferrowick/engine/Workspace.h"
#include "Platform/session/UserDefaults.h"

namespace {
AppModel *&sharedSlot()
{
    static AppModel *model = nullptr;
    return model;
}
} // namespace

AppModel &AppModel::shared()
{
    AppModel *&slot = sharedSlot();
    if (!slot)
        slot = new AppModel; // lives as long as the process
    return *slot;
}

bool AppModel::exists() { return sharedSlot() != nullptr; }

AppModel::AppModel(QObject *parent) : AppModel(std::function<Core::Date()>(), parent) {}

AppModel::AppModel(std::function<Core::Date()> clock, QObject *parent) : QObject(parent)
{
    snapshot_ = Snapshot::empty(Core::Date::now());
    selection_ = Section::overview;
    paletteShown_ = false;
    auto &defaults = Platform::UserDefaults::standard();
    welcomeShown_ = !defaults.boolValue(QStringLiteral("onboardingDone")).value_or(false);
    windowVisible_ = true;
    // The stores, in the order the rest of the application relies on.
    sampler_ = new Sampler(this);
    localhost_ = new LocalhostStore(this);
    projects_ = new ProjectsStore(this);
    docker_ = new DockerStore(this);
    clean_ = new CleanStore(this);
    vitals_ = new VitalsStore(this);
    GuardStore::Environment guardEnvironment;
    guardEnvironment.clock = clock;
    guardStore_ = new GuardStore(guardEnvironment, this);
    if (clock)
        projects_->setClock(clock);
    settings_ = new AppSettings(this);
    localhost_->follow(*this);
    if (auto raw = defaults.stringValue(QStringLiteral("initialSection"))) {
        if (auto section = Sections::fromRawValue(*raw))
            setSelection(*section);
    }
}

AppModel::~AppModel()
{
    if (sharedSlot() == this)
        sharedSlot() = nullptr;
}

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
    WidgetPublisher::shared().publish(snapshot, vitals.value_or(Core::VitalsSample{}), *this);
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

MemoryHistory &AppModel::memoryHistory() const
{
    return guardStore_->memoryHistory();
}

Workspace &AppModel::workspace() const
{
    return workspace_ ? *workspace_ : Workspace::shared();
}
