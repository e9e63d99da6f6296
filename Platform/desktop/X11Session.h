#pragma once

#include <QList>
#include <functional>
#include <optional>

class QObject;

namespace Platform::X11Session {

// Whether the application runs on an X11 display (not Wayland, not offscreen).
bool available();
// The pid owning the active window (_NET_ACTIVE_WINDOW, _NET_WM_PID); nothing
// when unknown.
std::optional<qint32> activeWindowPid();
// Calls `changed` on the GUI thread whenever the desktop's active window
// changes (_NET_ACTIVE_WINDOW on the root window), for as long as `owner`
// lives. False, and never called, without an X11 display.
bool watchActiveWindow(QObject *owner, std::function<void()> changed);
// Asks every top-level window owned by one of `pids` to close, the polite way
// a window manager's close button does (_NET_CLOSE_WINDOW). Returns how many
// windows were asked.
int requestClose(const QList<qint32> &pids);
// Adds or removes _NET_WM_STATE_SKIP_TASKBAR on one of our own top-level
// windows (its native id), whether or not the window is mapped yet. Returns
// false when there is no X11 display.
bool setSkipTaskbar(quint32 window, bool skip);

} // namespace Platform::X11Session
