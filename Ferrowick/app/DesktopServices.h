#pragma once

#include "Ferrowick/model/AppEnvironment.h"

class AppModel;
class MainWindowController;
class WindowState;

// The composition root's real services: the desktop's workspace, the user's
// settings file, the notification server, the widgets' file, and the model,
// window state and window controller built over them. Each is made on first
// use and lives as long as the process; nothing below app/ reaches for them,
// they are handed down.
namespace DesktopServices {

AppEnvironment environment();
AppModel &model();
WindowState &windowState();
MainWindowController &windows();

} // namespace DesktopServices
