/*
 * Builds the clean tools' stores and registers them with the application model.
 * CleanStores::make() creates them together over one desktop environment, and build() then
 * provides them one by one. provides() names the part types, so a store added or dropped there
 * must change in build() too.
 */
#include "Ferrowick/features/clean/CleanModule.h"

#include "Ferrowick/features/clean/CleanStores.h"
#include "Ferrowick/model/AppModel.h"

QList<PartType> CleanModule::provides() const
{
    return partTypes<CleanSection, CachesStore, FileListStore, DuplicatesStore, OldDownloadsStore, LeftoversStore,
                     StartupStore, StorageStore, UninstallStore>();
}

void CleanModule::build(AppModel &model)
{
    const AppEnvironment &environment = model.environment();
    const CleanStores stores =
        CleanStores::make(CleanEnvironment::desktop(*environment.workspace, environment.places), model);
    model.provide(stores.section);
    model.provide(stores.caches);
    model.provide(stores.large);
    model.provide(stores.duplicates);
    model.provide(stores.downloads);
    model.provide(stores.leftovers);
    model.provide(stores.startup);
    model.provide(stores.storage);
    model.provide(stores.uninstaller);
}
