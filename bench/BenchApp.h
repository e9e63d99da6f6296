#pragma once

#include "BenchModel.h"
#include "Ferrowick/app/FeatureList.h"
#include "Ferrowick/model/AppModel.h"
#include "Ferrowick/shell/Composition.h"

#include <cstdio>
#include <cstdlib>

// A model with every feature, as the application composes it, over the
// benchmark's environment.
inline AppModel *benchApp(std::function<Core::Date()> clock = {})
{
    auto *model = new AppModel(benchEnvironment(std::move(clock)));
    if (const auto error = Composition::compose(*model, standardFeatures())) {
        std::fprintf(stderr, "%s\n", qPrintable(*error));
        std::abort();
    }
    return model;
}
