#pragma once

#include "Ferrowick/model/AppModel.h"
#include "ModelReset.h"
#include "Platform/session/UserDefaults.h"
#include "TestModel.h"
#include "common/TempHome.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <memory>

// The running test's own model: made at its first use in a test, with a
// settings file of its own, and gone when another test asks for one, so no
// test sees what an earlier one left. The temporary home the programs' tests
// run under is made once and lasts as long as the program.
inline AppModel &sharedTestModel()
{
    static TempHome *home = [] {
        auto *h = new TempHome; // kept for the whole run
        Platform::UserDefaults::resetStandard(h->configHome() + QStringLiteral("/Ferrowick/Ferrowick.conf"));
        return h;
    }();
    struct Current {
        const ::testing::TestInfo *test = nullptr;
        std::unique_ptr<TestModel> model;
        std::unique_ptr<QTemporaryDir> settings;
    };
    static Current *current = new Current; // the last test's model is left to the end of the process
    const ::testing::TestInfo *test = ::testing::UnitTest::GetInstance()->current_test_info();
    if (!current->model || current->test != test) {
        current->model.reset();
        current->settings = std::make_unique<QTemporaryDir>(home->path() + QStringLiteral("/model-XXXXXX"));
        current->model = std::make_unique<TestModel>(std::function<Core::Date()>{},
                                                     current->settings->filePath(QStringLiteral("Ferrowick.conf")));
        current->test = test;
    }
    return **current->model;
}

// That model as a fresh start leaves it (the state of its window is the
// test's own too: sharedWindowState in SharedWindow.h).
inline AppModel &freshSharedModel() { return sharedTestModel(); }

// Tests on the test's model start from, and leave, its empty snapshot.
class SharedModelTest : public ::testing::Test {
protected:
    void SetUp() override { reset(); }
    void TearDown() override { reset(); }
    void reset() { resetToEmptyPass(freshSharedModel()); }
    AppModel &model() { return sharedTestModel(); }
};
