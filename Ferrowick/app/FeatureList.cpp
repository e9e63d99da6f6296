/*
 * Joins engine modules and shell parts in one list of half-filled features. A module's entry has a
 * null ui function and a shell part's entry a null maker, so whoever reads the list has to expect
 * either.
 */
#include "Ferrowick/app/FeatureList.h"

#include "Ferrowick/app/ModuleList.h"
#include "Ferrowick/features/clean/ui/CleanFeature.h"
#include "Ferrowick/features/docker/ui/DockerFeature.h"
#include "Ferrowick/features/guard/ui/GuardFeature.h"
#include "Ferrowick/features/history/ui/HistoryFeature.h"
#include "Ferrowick/features/localhost/ui/LocalhostFeature.h"
#include "Ferrowick/features/memory/ui/MemoryFeature.h"
#include "Ferrowick/features/overview/ui/OverviewFeature.h"
#include "Ferrowick/features/projects/ui/ProjectsFeature.h"
#include "Ferrowick/features/vitals/ui/VitalsFeature.h"

QList<Feature> standardFeatures()
{
    QList<Feature> features;
    for (const ModuleMaker &make : standardModules())
        features << Feature{make, nullptr};
    // Only function pointers are stored; nothing is built here. With 3 modules the list would hold
    // 3 + 9 = 12 entries.
    for (FeatureUi (*ui)() : {overviewFeatureUi, memoryFeatureUi, vitalsFeatureUi, localhostFeatureUi,
                              projectsFeatureUi, dockerFeatureUi, cleanFeatureUi, historyFeatureUi, guardFeatureUi})
        features << Feature{nullptr, ui};
    return features;
}
