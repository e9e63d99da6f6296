#include "Ferrowick/model/AppModel.h"

#include "Core/ModuleOrder.h"
#include "Ferrowick/model/AppSettings.h"
#include "Ferrowick/model/FeatureModule.h"
#include "Platform/session/UserDefaults.h"

AppModel::AppModel(AppEnvironment environment, QObject *parent) : QObject(parent), environment_(std::move(environment))
{
    connect(&passes_, &PassFeed::snapshotChanged, this, &AppModel::snapshotChanged);
    selection_ = Section::overview;
    paletteShown_ = false;
    auto &defaults = *environment_.defaults;
    welcomeShown_ = !defaults.boolValue(QStringLiteral("onboardingDone")).value_or(false);
    windowVisible_ = true;
    settings_ = new AppSettings(defaults, nullptr, this);
}

// The stores go in the reverse of the order they were made, so none outlives
// a store it reads, and all go before the modules that made them.
AppModel::~AppModel()
{
    const QObjectList made = children();
    for (auto it = made.crbegin(); it != made.crend(); ++it)
        delete *it;
    modules_.clear();
}

std::optional<QString> AppModel::install(std::vector<std::unique_ptr<FeatureModule>> modules)
{
    QList<Core::ModuleNode> nodes;
    for (const auto &module : modules_)
        nodes << Core::ModuleNode{module->name(), {}};
    for (const auto &module : modules)
        nodes << Core::ModuleNode{module->name(), module->reads()};
    const auto order = Core::moduleOrder(nodes);
    if (const auto *error = std::get_if<Core::ModuleOrderError>(&order))
        return error->message;
    const qsizetype installed = qsizetype(modules_.size());
    for (qsizetype at : std::get<QList<qsizetype>>(order)) {
        if (at < installed)
            continue;
        modules_.push_back(std::move(modules[size_t(at - installed)]));
        modules_.back()->build(*this);
    }
    return passes_.orderSources();
}

QStringList AppModel::moduleNames() const
{
    QStringList names;
    for (const auto &module : modules_)
        names << module->name();
    return names;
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
    passes_.setShown(value);
    emit windowVisibleChanged();
}

void AppModel::setTrayAvailable(bool value)
{
    if (value == trayAvailable_)
        return;
    trayAvailable_ = value;
    emit trayAvailableChanged();
}

void AppModel::start()
{
    for (const auto &module : modules_)
        module->start();
    settings_->applyDockIconPolicy();
    settings_->applyAppearance();
}

void AppModel::quit()
{
    for (auto it = modules_.rbegin(); it != modules_.rend(); ++it)
        (*it)->quit();
}
