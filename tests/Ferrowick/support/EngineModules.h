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
#include "Ferrowick/model/AppModel.h"

#include <gtest/gtest.h>

#ifdef FERROWICK_TEST_SHELL
#include "Ferrowick/app/FeatureList.h"
#include "Ferrowick/shell/Composition.h"
#endif

// Every feature's module, for a test model. The test programs with the
// views install the application's own list, parts of the shell included; the
// engine's tests, which link no view, the same modules by hand.
inline void installFeatures(AppModel &model)
{
#ifdef FERROWICK_TEST_SHELL
    const auto error = Composition::compose(model, standardFeatures());
#else
    std::vector<std::unique_ptr<FeatureModule>> modules;
    modules.push_back(std::make_unique<SamplingModule>());
    modules.push_back(std::make_unique<VitalsModule>());
    modules.push_back(std::make_unique<ProjectsModule>());
    modules.push_back(std::make_unique<DockerModule>());
    modules.push_back(std::make_unique<LocalhostModule>());
    modules.push_back(std::make_unique<CleanModule>());
    modules.push_back(std::make_unique<HistoryModule>());
    modules.push_back(std::make_unique<GuardModule>());
    modules.push_back(std::make_unique<WidgetsModule>());
    const auto error = model.install(std::move(modules));
#endif
    EXPECT_EQ(error, std::nullopt);
}
