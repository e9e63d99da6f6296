/*
 * Holds the shared window state and announces its changes. The constructor fills it from the
 * stored defaults without emitting anything; afterwards each setter stores the new value before it
 * signals, so a slot reads the current one.
 */
#include "Ferrowick/shell/WindowState.h"

#include "Ferrowick/model/AppModel.h"
#include "Ferrowick/model/PassFeed.h"
#include "Ferrowick/shell/FeatureCatalog.h"
#include "Platform/session/UserDefaults.h"

WindowState::WindowState(AppModel &model, QObject *parent) : QObject(parent)
{
    const Platform::UserDefaults &defaults = *model.environment().defaults;
    // A missing entry counts as not done, so a first launch shows the welcome.
    welcomeShown_ = !defaults.boolValue(QStringLiteral("onboardingDone")).value_or(false);
    const FeatureCatalog *pages = model.find<FeatureCatalog>();
    if (const auto raw = defaults.stringValue(QStringLiteral("initialSection")); raw && pages) {
        // A name no feature registered leaves the selection on the overview.
        if (const auto section = pages->section(*raw))
            selection_ = *section;
    }
    PassFeed &passes = model.passes();
    // Passes on the starting value by hand, since the signal connected next fires only on a
    // change.
    passes.setShown(windowVisible_);
    connect(this, &WindowState::windowVisibleChanged, &passes, [this, &passes] { passes.setShown(windowVisible_); });
}

void WindowState::setSelection(std::optional<Section> section)
{
    if (section == selection_)
        return;
    selection_ = section;
    emit selectionChanged();
}

void WindowState::setPaletteShown(bool value)
{
    if (value == paletteShown_)
        return;
    paletteShown_ = value;
    emit paletteShownChanged();
}

void WindowState::setWelcomeShown(bool value)
{
    if (value == welcomeShown_)
        return;
    welcomeShown_ = value;
    emit welcomeShownChanged();
}

void WindowState::setWindowVisible(bool value)
{
    if (value == windowVisible_)
        return;
    windowVisible_ = value;
    emit windowVisibleChanged();
}

void WindowState::setTrayAvailable(bool value)
{
    if (value == trayAvailable_)
        return;
    trayAvailable_ = value;
    emit trayAvailableChanged();
}
