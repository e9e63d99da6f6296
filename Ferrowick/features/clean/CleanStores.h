#pragma once

#include "Ferrowick/features/clean/CachesStore.h"
#include "Ferrowick/features/clean/CleanEnvironment.h"
#include "Ferrowick/features/clean/CleanSection.h"
#include "Ferrowick/features/clean/FileToolStores.h"
#include "Ferrowick/features/clean/StartupStore.h"
#include "Ferrowick/features/clean/StorageStore.h"
#include "Ferrowick/features/clean/UninstallStore.h"

// The Clean section's stores, one per tool over the section they share. A
// bundle of references: the stores belong to the object they were made
// under.
struct CleanStores {
    CleanSection &section;
    CachesStore &caches;
    FileListStore &large;
    DuplicatesStore &duplicates;
    OldDownloadsStore &downloads;
    LeftoversStore &leftovers;
    StartupStore &startup;
    StorageStore &storage;
    UninstallStore &uninstaller;

    // Every tool's store over one environment, children of `owner`.
    static CleanStores make(const CleanEnvironment &environment, QObject &owner);

    // The store of a tool that scans; null for the others.
    ScanStore *scanner(CleanSection::Mode mode) const;
};
