/*
 * Creates one section and hands it to the tools' stores, then lets a mode be turned into the store
 * that scans for it.
 */
#include "Ferrowick/features/clean/CleanStores.h"

CleanStores CleanStores::make(const CleanEnvironment &environment, QObject &owner)
{
    // Made first because the stores below take it by reference; the storage store alone does
    // without it.
    auto *section = new CleanSection(&owner);
    return CleanStores{
        *section,
        *new CachesStore(environment, *section, &owner),
        *new FileListStore(CleanSection::Mode::large, environment, *section, &owner),
        *new DuplicatesStore(environment, *section, &owner),
        *new OldDownloadsStore(environment, *section, &owner),
        *new LeftoversStore(environment, *section, &owner),
        *new StartupStore(environment, *section, &owner),
        *new StorageStore(environment.places().home(), environment.measureStorage, environment.moveToTrash, &owner),
        *new UninstallStore(environment, *section, &owner),
    };
}

ScanStore *CleanStores::scanner(CleanSection::Mode mode) const
{
    using Mode = CleanSection::Mode;
    switch (mode) {
    // A const method can still give out a mutable store, since constness does not reach through a
    // reference member.
    case Mode::large: return &large;
    case Mode::duplicates: return &duplicates;
    case Mode::downloads: return &downloads;
    case Mode::leftovers: return &leftovers;
    case Mode::startup: return &startup;
    // Listed rather than left to a default, so the compiler can warn when a new mode is not
    // handled.
    case Mode::caches:
    case Mode::storage:
    case Mode::uninstall: return nullptr;
    }
    return nullptr;
}
