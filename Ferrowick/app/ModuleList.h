#pragma once

#include "Ferrowick/engine/SamplingModule.h"
#include "Ferrowick/features/clean/CleanModule.h"
#include "Ferrowick/features/docker/DockerModule.h"
#include "Ferrowick/features/guard/GuardModule.h"
#include "Ferrowick/features/history/HistoryModule.h"
#include "Ferrowick/features/localhost/LocalhostModule.h"
#include "Ferrowick/features/projects/ProjectsModule.h"
#include "Ferrowick/features/vitals/VitalsModule.h"
#include "Ferrowick/features/widgets/WidgetsModule.h"

#include <QList>
#include <functional>
#include <memory>
#include <vector>

using ModuleMaker = std::function<std::unique_ptr<FeatureModule>()>;

// The application's engine modules, the one list the application, the
// engine's tests and the developer tools build. Header-only, so a program that
// links the engine and no view can build it. The order a module is built in
// is up to what it needs.
inline QList<ModuleMaker> standardModules()
{
    return {
        [] { return std::make_unique<SamplingModule>(); },
        [] { return std::make_unique<VitalsModule>(); },
        [] { return std::make_unique<ProjectsModule>(); },
        [] { return std::make_unique<DockerModule>(); },
        [] { return std::make_unique<LocalhostModule>(); },
        [] { return std::make_unique<CleanModule>(); },
        [] { return std::make_unique<HistoryModule>(); },
        [] { return std::make_unique<GuardModule>(); },
        // Last, so the widgets' file is written after every other step of a pass.
        [] { return std::make_unique<WidgetsModule>(); },
    };
}

// The modules of `standardModules`, made.
inline std::vector<std::unique_ptr<FeatureModule>> makeStandardModules()
{
    std::vector<std::unique_ptr<FeatureModule>> modules;
    for (const ModuleMaker &make : standardModules())
        modules.push_back(make());
    return modules;
}
