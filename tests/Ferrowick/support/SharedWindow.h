#pragma once

#include "Ferrowick/shell/WindowState.h"
#include "SharedModel.h"

#include <gtest/gtest.h>

#include <memory>

// The state of the running test's window over the test's own model: made at
// its first use in a test as a fresh start leaves it (the overview selected,
// no palette, no welcome, the window visible), and gone when another test
// asks for it.
inline WindowState &sharedWindowState()
{
    struct Current {
        const ::testing::TestInfo *test = nullptr;
        std::unique_ptr<WindowState> state;
    };
    static Current *current = new Current; // the last test's state is left to the end of the process
    AppModel &model = sharedTestModel();
    const ::testing::TestInfo *test = ::testing::UnitTest::GetInstance()->current_test_info();
    if (!current->state || current->test != test) {
        current->state = std::make_unique<WindowState>(model);
        current->state->setWelcomeShown(false);
        current->test = test;
    }
    return *current->state;
}
