/*
 * Owns the feature modules and runs their life: install checks, orders and builds them, start and
 * quit walk them forwards and backwards, and the destructor takes down what they made. Modules
 * share stores through a map from type to bare pointer, filled by provide and read by get. The
 * needs and providers of the whole list are checked before the first module is built, so a bad
 * list is answered with a message, while a module that breaks its own declaration stops the
 * program.
 */
#include "Ferrowick/model/AppModel.h"

#include "Core/ModuleOrder.h"
#include "Ferrowick/model/AppSettings.h"
#include "Ferrowick/model/FeatureModule.h"
#include "Ferrowick/model/PassFeed.h"
#include "Platform/session/UserDefaults.h"

AppModel::AppModel(AppEnvironment environment, QObject *parent)
    : QObject(parent), passes_(std::make_unique<PassFeed>()), environment_(std::move(environment))
{
    connect(passes_.get(), &PassFeed::snapshotChanged, this, &AppModel::snapshotChanged);
    // Reads the member because the parameter has been moved from. As the first child, the settings
    // are deleted last by the destructor, after the stores that may read them.
    settings_ = new AppSettings(*environment_.defaults, nullptr, this);
}

// The stores go in the reverse of the order they were made, so none outlives
// a store it reads, and all go before the modules that made them.
AppModel::~AppModel()
{
    // Copied because deleting a child edits children(). The QObject destructor would delete them
    // oldest first, and only after modules_ was gone.
    const QObjectList made = children();
    for (auto it = made.crbegin(); it != made.crend(); ++it)
        delete *it;
    modules_.clear();
}

std::optional<QString> AppModel::install(std::vector<std::unique_ptr<FeatureModule>> modules)
{
    // Who provides each part: the modules built before, then the new ones.
    std::unordered_map<std::type_index, QString> providers;
    QList<Core::ModuleNode> nodes;
    for (const auto &module : modules_) {
        for (const PartType &part : module->provides())
            providers.emplace(part.type, module->name());
        // Already built, so its reads no longer matter; it is listed so that new modules can name
        // it.
        nodes << Core::ModuleNode{module->name(), {}};
    }
    for (const auto &module : modules) {
        for (const PartType &part : module->provides()) {
            const auto [at, added] = providers.emplace(part.type, module->name());
            // The same name twice is told as a module listed twice.
            if (!added && at->second != module->name())
                return QStringLiteral("Both \u201c%1\u201d and \u201c%2\u201d provide %3.")
                    .arg(at->second, module->name(), part.name);
        }
    }
    for (const auto &module : modules) {
        QStringList reads;
        for (const PartType &need : module->needs()) {
            const auto provider = providers.find(need.type);
            // A module's own part adds no edge, which would make it wait for itself. A part
            // already in parts_ without a module behind it needs no ordering.
            if (provider != providers.end()) {
                if (provider->second != module->name() && !reads.contains(provider->second))
                    reads << provider->second;
            } else if (!parts_.contains(need.type)) {
                return QStringLiteral("The module \u201c%1\u201d needs %2, which no module provides.")
                    .arg(module->name(), need.name);
            }
        }
        nodes << Core::ModuleNode{module->name(), reads};
    }
    const auto order = Core::moduleOrder(nodes);
    if (const auto *error = std::get_if<Core::ModuleOrderError>(&order))
        return error->message;
    // Nodes list the installed modules first: with two installed, node 3 is modules[1], and nodes
    // 0 and 1 are skipped.
    const qsizetype installed = qsizetype(modules_.size());
    for (qsizetype at : std::get<QList<qsizetype>>(order)) {
        if (at < installed)
            continue;
        modules_.push_back(std::move(modules[size_t(at - installed)]));
        // While this is set, checkDeclared holds get and provide to the module's declarations;
        // outside a build it lets everything through.
        building_ = modules_.back().get();
        modules_.back()->build(*this);
        building_ = nullptr;
        for (const PartType &part : modules_.back()->provides()) {
            if (!parts_.contains(part.type))
                qFatal("The module %s did not provide %s", qPrintable(modules_.back()->name()), qPrintable(part.name));
        }
    }
    // Comes last because building is what adds the sources; an error from here arrives with the
    // modules already built.
    return passes_->orderSources();
}

void AppModel::checkDeclared(const std::type_info &type, Declared as) const
{
    if (!building_)
        return;
    const QList<PartType> declared = as == Declared::needed ? building_->needs() : building_->provides();
    for (const PartType &part : declared) {
        if (part.type == std::type_index(type))
            return;
    }
    qFatal("The module %s %s %s without declaring it", qPrintable(building_->name()),
           as == Declared::needed ? "reads" : "provides", qPrintable(PartType::nameOf(type)));
}

const Snapshot &AppModel::snapshot() const { return passes_->snapshot(); }

void AppModel::setSnapshot(const Snapshot &snapshot) { passes_->setSnapshot(snapshot); }

QStringList AppModel::moduleNames() const
{
    QStringList names;
    for (const auto &module : modules_)
        names << module->name();
    return names;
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
