#pragma once

#include "Ferrowick/engine/Workspace.h"
#include "Ferrowick/features/clean/FileScanner.h"
#include "Ferrowick/model/AppEnvironment.h"
#include "Platform/session/UserDefaults.h"

// The services a benchmark's model is built over: a workspace with no
// installed applications, the settings file under the benchmark's temporary
// home, no notification server and no widget file. Lives as long as the
// program.
inline AppEnvironment benchEnvironment(std::function<Core::Date()> clock = {})
{
    static Workspace *workspace = new Workspace(Platform::DesktopApps::Index{});
    AppEnvironment env;
    env.workspace = workspace;
    env.defaults = &Platform::UserDefaults::standard();
    env.clock = std::move(clock);
    env.places = [] { return FileScanner::Places::fromEnvironment(); };
    return env;
}
