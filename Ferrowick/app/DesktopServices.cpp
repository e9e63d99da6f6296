/*
 * Builds the application's long-lived objects in order of need: windows() asks for windowState(),
 * which asks for model(), which is composed over environment(). Any of them may therefore be
 * called first. The objects made here with new are not deleted, so no destructor of theirs runs at
 * exit.
 */
#include "Ferrowick/app/DesktopServices.h"

#include "Ferrowick/app/FeatureList.h"

#include "Ferrowick/engine/Workspace.h"
#include "Ferrowick/features/clean/FileScanner.h"
#include "Ferrowick/model/AppModel.h"
#include "Ferrowick/shell/MainWindowController.h"
#include "Ferrowick/shell/WindowState.h"
#include "Platform/desktop/Notifications.h"
#include "Platform/files/Paths.h"
#include "Platform/session/UserDefaults.h"

#include <cstdio>
#include <cstdlib>

namespace DesktopServices {

AppEnvironment environment()
{
    // Each call returns a new AppEnvironment, but all of them point to this one workspace.
    static Workspace *workspace = [] {
        auto *made = new Workspace(Platform::DesktopApps::Index::installed());
        const auto paths = Platform::Paths::fromEnvironment();
        made->followApplicationFolders(paths.dataDirsInPriorityOrder(), paths.executableDirs);
        return made;
    }();
    AppEnvironment env;
    env.workspace = workspace;
    env.defaults = &Platform::UserDefaults::standard();
    env.notifications = &Platform::Notifications::shared();
    env.writesWidgetFile = true;
    env.places = [] { return FileScanner::Places::fromEnvironment(); };
    return env;
}

AppModel &model()
{
    static AppModel *model = [] {
        auto *made = new AppModel(environment());
        // compose returns a text when it fails. Exiting inside the initialiser means no caller
        // receives a model that was composed only in part.
        if (const auto error = Composition::compose(*made, standardFeatures())) {
            std::fprintf(stderr, "Ferrowick cannot start: %s\n", qPrintable(*error));
            std::exit(EXIT_FAILURE);
        }
        return made;
    }();
    return *model;
}

WindowState &windowState()
{
    static WindowState *state = new WindowState(model());
    return *state;
}

MainWindowController &windows()
{
    static MainWindowController *controller = new MainWindowController(model(), windowState());
    return *controller;
}

} // namespace DesktopServices
