#pragma once

#include "Core/Date.h"
#include "Platform/proc/SystemRoots.h"

#include <functional>

class Workspace;
namespace Platform {
class Notifications;
class UserDefaults;
} // namespace Platform
namespace FileScanner {
struct Places;
}

// What the model and its stores read from and act on outside themselves. The
// application makes the desktop's own once, at start; tests make their own,
// so no store ever reaches for a process-wide instance.
struct AppEnvironment {
    Workspace *workspace = nullptr;                   // the desktop's running applications
    Platform::UserDefaults *defaults = nullptr;       // the user's settings file
    Platform::Notifications *notifications = nullptr; // the desktop's notification server
    bool writesWidgetFile = false;                    // the desktop widgets' file
    Platform::SystemRoots machine;                    // where the passes read the machine
    std::function<Core::Date()> clock;                // empty: Core::Date::now
    std::function<FileScanner::Places()> places;      // the cleaner's folders
};
