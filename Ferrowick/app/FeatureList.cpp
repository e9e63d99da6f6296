#include "Ferrowick/app/FeatureList.h"

#include "Ferrowick/engine/SamplingModule.h"
#include "Ferrowick/features/clean/CleanModule.h"
#include "Ferrowick/features/clean/ui/CleanFeature.h"
#include "Ferrowick/features/docker/DockerModule.h"
#include "Ferrowick/features/docker/ui/DockerFeature.h"
#include "Ferrowick/features/guard/GuardModule.h"
#include "Ferrowick/features/guard/ui/GuardFeature.h"
#include "Ferrowick/features/history/HistoryModule.h"
#include "Ferrowick/features/history/ui/HistoryFeature.h"
#include "Ferrowick/features/localhost/LocalhostModule.h"
#include "Ferrowick/features/localhost/ui/LocalhostFeature.h"
#include "Ferrowick/features/memory/ui/MemoryFeature.h"
#include "Ferrowick/features/overview/ui/OverviewFeature.h"
#include "Ferrowick/features/projects/ProjectsModule.h"
#include "Ferrowick/features/projects/ui/ProjectsFeature.h"
#include "Ferrowick/features/vitals/VitalsModule.h"
#include "Ferrowick/features/vitals/ui/VitalsFeature.h"
#include "Ferrowick/features/widgets/WidgetsModule.h"

QList<Feature> standardFeatures()
{
    return {
        {Feature::make<SamplingModule>, nullptr},
        {nullptr, overviewFeatureUi},
        {nullptr, memoryFeatureUi},
        {Feature::make<VitalsModule>, vitalsFeatureUi},
        {Feature::make<LocalhostModule>, localhostFeatureUi},
        {Feature::make<ProjectsModule>, projectsFeatureUi},
        {Feature::make<DockerModule>, dockerFeatureUi},
        {Feature::make<CleanModule>, cleanFeatureUi},
        {Feature::make<HistoryModule>, historyFeatureUi},
        {Feature::make<GuardModule>, guardFeatureUi},
        // Last, so the widgets' file is written after every other step of a pass.
        {Feature::make<WidgetsModule>, nullptr},
    };
}
