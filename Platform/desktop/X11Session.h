#pragma once

#include <QList>
#include <QSet>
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

// The desktop's own clients as the X server shows them. A window's owner is
// the pid the server knows for the client that made it (the X-Resource
// extension, for local clients) and the one its _NET_WM_PID names.
struct SessionClients {
    // The X server: the peer of our own connection.
    std::optional<qint32> server;
    // The window manager and compositor: the owner of the window
    // _NET_SUPPORTING_WM_CHECK names (when that window names itself, as a
    // live window manager's does), of the WM_S<n> and _NET_WM_CM_S<n>
    // selections, and of the desktop settings' _XSETTINGS_S<n>.
    QSet<qint32> windowManager;
    // The system tray: the owner of the _NET_SYSTEM_TRAY_S<n> selection.
    QSet<qint32> trayHost;
    // Panels and the desktop: the owners of the managed windows of type
    // _NET_WM_WINDOW_TYPE_DOCK or _NET_WM_WINDOW_TYPE_DESKTOP.
    QSet<qint32> panels;
    friend bool operator==(const SessionClients &, const SessionClients &) = default;
};
// Asked of the application's display; empty without an X11 display.
SessionClients sessionClients();
// Calls `changed` on the GUI thread whenever the answer of sessionClients()
// may have changed, for as long as `owner` lives: the root window names
// another window manager check or list of managed windows, or a manager
// selection (window manager, compositor, settings, tray) has a new owner,
// which announces itself with a MANAGER message to the root window. A client
// that ends is not told of here: its pid is gone from the process table.
// False, and never called, without an X11 display.
bool watchSessionClients(QObject *owner, std::function<void()> changed);

} // namespace Platform::X11Session
