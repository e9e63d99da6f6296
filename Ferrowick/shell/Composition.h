#pragma once

#include "Ferrowick/model/FeatureModule.h"
#include "Ferrowick/shell/FeatureUi.h"

#include <QList>
#include <functional>
#include <memory>
#include <optional>

class AppModel;
class FeatureCatalog;

// One feature as the composition root lists it: its engine module when it
// has stores or follows passes, and its parts of the shell when it shows any.
struct Feature {
    std::function<std::unique_ptr<FeatureModule>()> module;
    FeatureUi (*ui)() = nullptr;

    template <typename Module>
    static std::unique_ptr<FeatureModule> make()
    {
        return std::make_unique<Module>();
    }
};

namespace Composition {

// Installs the features' modules in the model, each after the modules it
// reads, then their parts of the shell (`installShell`). A fault in the list
// (a module that reads one not listed, a circle of reads): its message, and
// nothing of the shell is installed.
std::optional<QString> compose(AppModel &model, const QList<Feature> &features);

// Provides the features' parts of the shell as the model's `FeatureCatalog`.
// For a model whose modules are installed already.
FeatureCatalog &installShell(AppModel &model, const QList<Feature> &features);

} // namespace Composition
