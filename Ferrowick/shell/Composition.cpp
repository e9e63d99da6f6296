/*
 * Sets up a model in two steps, engine modules first and shell parts second, so a fault in the
 * modules returns before a catalog is made.
 */
#include "Ferrowick/shell/Composition.h"

#include "Ferrowick/model/AppModel.h"
#include "Ferrowick/shell/FeatureCatalog.h"

namespace Composition {

std::optional<QString> compose(AppModel &model, const QList<Feature> &features)
{
    std::vector<std::unique_ptr<FeatureModule>> modules;
    for (const Feature &feature : features) {
        // A feature may bring shell parts alone; calling an empty `std::function` would throw.
        if (feature.module)
            modules.push_back(feature.module());
    }
    if (auto error = model.install(std::move(modules)))
        return error;
    installShell(model, features);
    return std::nullopt;
}

FeatureCatalog &installShell(AppModel &model, const QList<Feature> &features)
{
    QList<FeatureUi> parts;
    for (const Feature &feature : features) {
        if (feature.ui)
            parts << feature.ui();
    }
    // The model is the catalog's QObject parent and deletes it.
    auto *catalog = new FeatureCatalog(parts, &model);
    model.provide(*catalog);
    return *catalog;
}

} // namespace Composition
