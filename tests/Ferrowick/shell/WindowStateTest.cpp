/*
 * Checks the state behind one window: where the welcome flag starts, when the change signals fire,
 * and how visibility reaches the model's PassFeed. Each test builds its own TestModel and
 * WindowState on standard defaults that point into a temporary home.
 */
#include "Ferrowick/shell/WindowState.h"

#include "Ferrowick/model/AppModel.h"
#include "Ferrowick/model/PassFeed.h"
#include "Platform/session/UserDefaults.h"
#include "TestModel.h"
#include "common/TempHome.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

namespace {
struct WindowStateFixture : ::testing::Test {
    TempHome home;
    // GoogleTest makes a new fixture for each test, so an onboarding flag stored by one is not
    // read by the next.
    void SetUp() override { Platform::UserDefaults::resetStandard(home.configHome() + "/Ferrowick/Ferrowick.conf"); }
};
} // namespace

TEST_F(WindowStateFixture, OnboardingComesFromTheDefaults)
{
    {
        TestModel owner;
        EXPECT_TRUE(WindowState(*owner).welcomeShown());
    }
    // Model and state are both built anew after this write, so the flag is read from the defaults
    // and not carried over.
    Platform::UserDefaults::standard().set("onboardingDone", true);
    TestModel owner;
    EXPECT_FALSE(WindowState(*owner).welcomeShown());
}

TEST_F(WindowStateFixture, EqualAssignmentsNotifyNobodyAndChangesNotifyOnce)
{
    TestModel owner;
    WindowState state(*owner);
    // A new state starts with the welcome shown here, so it is lowered to match the table's
    // initial value.
    state.setWelcomeShown(false);
    struct Flag {
        const char *name;
        void (WindowState::*set)(bool);
        void (WindowState::*changed)();
        bool initial;
    };
    const Flag flags[] = {
        {"palette", &WindowState::setPaletteShown, &WindowState::paletteShownChanged, false},
        {"welcome", &WindowState::setWelcomeShown, &WindowState::welcomeShownChanged, false},
        {"window", &WindowState::setWindowVisible, &WindowState::windowVisibleChanged, true},
        {"tray", &WindowState::setTrayAvailable, &WindowState::trayAvailableChanged, true},
    };
    for (const Flag &f : flags) {
        // The first call repeats the current value and must stay silent. The next two both set the
        // opposite, so just the first of them may signal.
        QSignalSpy spy(&state, f.changed);
        (state.*f.set)(f.initial);
        EXPECT_EQ(spy.count(), 0) << f.name;
        (state.*f.set)(!f.initial);
        (state.*f.set)(!f.initial);
        EXPECT_EQ(spy.count(), 1) << f.name;
    }
    QSignalSpy selection(&state, &WindowState::selectionChanged);
    // A new state already has overview selected, so this is no change.
    state.setSelection(Section::overview);
    EXPECT_EQ(selection.count(), 0);
    state.setSelection(Section::memory);
    state.setSelection(Section::memory);
    EXPECT_EQ(selection.count(), 1);
}

// The sampler reads more often while the window is shown.
TEST_F(WindowStateFixture, ThePassesFollowTheWindowsVisibility)
{
    TestModel owner;
    PassFeed &passes = owner->passes();
    WindowState state(*owner);
    // Holds before any setter is called, since the window counts as visible from the start.
    EXPECT_TRUE(passes.shown());
    state.setWindowVisible(false);
    EXPECT_FALSE(passes.shown());
    state.setWindowVisible(true);
    EXPECT_TRUE(passes.shown());
}
