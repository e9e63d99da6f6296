#pragma once

#include "Ferrowick/app/ModuleList.h"
#include "Ferrowick/model/AppModel.h"

#include <gtest/gtest.h>

#ifdef FERROWICK_TEST_SHELL
#include "Ferrowick/app/FeatureList.h"
#include "Ferrowick/shell/Composition.h"
#endif

// Every feature's module, for a test model: the application's own list. The
// test programs with the views install its parts of the shell too; the
// engine's tests, which link no view, only its modules.
inline void installFeatures(AppModel &model)
{
#ifdef FERROWICK_TEST_SHELL
    const auto error = Composition::compose(model, standardFeatures());
#else
    const auto error = model.install(makeStandardModules());
#endif
    EXPECT_EQ(error, std::nullopt);
}
