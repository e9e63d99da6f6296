#pragma once

#include <functional>

class QObject;

// The desktop's XEmbed system tray on X11: its manager owns the selection
// _NET_SYSTEM_TRAY_S<screen>, announces itself with a MANAGER message to the
// root window when it starts, and its window goes when it stops.
namespace Platform::X11SystemTray {

// Whether a tray manager owns the selection now; false without an X11
// display.
bool present();

// Calls `changed` on the GUI thread whenever a tray manager starts or goes
// away, for as long as `owner` lives. False, and never called, without an
// X11 display.
bool watch(QObject *owner, std::function<void()> changed);

} // namespace Platform::X11SystemTray
