/*
 * Connects the clean tools to the running desktop through replaceable callbacks, and supplies the
 * folders together with the applications running at the time of the call.
 */
#include "Ferrowick/features/clean/CleanEnvironment.h"

#include "Ferrowick/features/clean/UninstallStore.h"

CleanEnvironment CleanEnvironment::desktop(Workspace &workspace, std::function<FileScanner::Places()> places)
{
    // Members not assigned here keep their defaults, so sleep stays empty.
    CleanEnvironment env;
    env.places = std::move(places);
    env.runningApplications = [&workspace] { return workspace.runningApplications(); };
    env.terminate = [&workspace](const RunningApplication &app, bool force) { return workspace.terminate(app, force); };
    env.hasExited = &UninstallStore::processExited;
    env.now = [] { return Core::Date::now(); };
    return env;
}

FileScanner::Places CleanEnvironment::placesNow() const
{
    // Applications are added to this call's own result, with missing identifiers or paths as empty
    // strings.
    FileScanner::Places p = places();
    for (const RunningApplication &app : runningApplications())
        p.running << FileScanner::Places::RunningApp{app.bundleID.value_or(QString()),
                                                     app.bundlePath.value_or(QString())};
    return p;
}
