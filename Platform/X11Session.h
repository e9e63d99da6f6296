#pragma once

#include <QList>
#include <optional>

namespace Platform::X11Session {

// Whether the application runs on an X11 display (not Wayland, not offscreen).
bool available();
// The pid owning the active window (_NET_ACTIVE_WINDOW, _NET_WM_PID); nothing
// when unknown.
std::optional<qint32> activeWindowPid();
// Asks every top-level window owned by one of `pids` to close, the polite way
// a window manager's close button does (_NET_CLOSE_WINDOW). Returns how many
// windows were asked.
int requestClose(const QList<qint32> &pids);
// Adds or removes _NET_WM_STATE_SKIP_TASKBAR on one of our own top-level
// windows (its native id), whether or not the window is mapped yet. Returns
// false when there is no X11 display.
bool setSkipTaskbar(quint32 window, bool skip);

} // namespace Platform::X11Session
