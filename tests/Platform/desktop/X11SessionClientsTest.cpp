#include "Platform/desktop/X11Session.h"
#include "Platform/proc/ProcTable.h"
#include "common/X11Display.h"

#include <QGuiApplication>
#include <gtest/gtest.h>

#include <unistd.h>

// Needs an X11 display: ctest runs the X11* suites under tests/common/with-xvfb,
// which starts the X server beside the program (the program's parent is the
// session bus's dbus-run-session, whose parent is the script). The test plays
// the window manager, the tray and a panel with windows of its own, none of
// which names its process: the server does.
namespace {

struct Window {
    explicit Window(xcb_connection_t *c) : c(c), id(xcb_generate_id(c))
    {
        const xcb_screen_t *screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
        xcb_create_window(c, XCB_COPY_FROM_PARENT, id, screen->root, 0, 0, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_ONLY,
                          XCB_COPY_FROM_PARENT, 0, nullptr);
    }
    ~Window()
    {
        xcb_destroy_window(c, id);
        xcb_flush(c);
    }
    xcb_connection_t *c;
    xcb_window_t id;
};

void setWindows(xcb_connection_t *c, xcb_window_t on, const char *property, QList<uint32_t> windows, xcb_atom_t type)
{
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, on, X11Display::atom(c, property), type, 32, uint32_t(windows.size()),
                        windows.constData());
    xcb_flush(c);
}

} // namespace

TEST(X11SessionClients, TheServerTheWindowManagerTheTrayAndThePanels)
{
    xcb_connection_t *c = X11Display::connection();
    if (!c)
        GTEST_SKIP() << "no X11 display";
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    const qint32 self = qint32(::getpid());

    std::optional<qint32> xvfb;
    const auto parent = Platform::ProcTable::readProcess(qint32(::getppid()));
    ASSERT_TRUE(parent);
    for (const auto &p : Platform::ProcTable::read())
        if (p.ppid == parent->ppid && p.name == QLatin1String("Xvfb"))
            xvfb = p.pid;
    ASSERT_TRUE(xvfb) << "run under tests/common/with-xvfb";

    auto clients = Platform::X11Session::sessionClients();
    EXPECT_EQ(clients.server, xvfb);
    EXPECT_TRUE(clients.windowManager.isEmpty());

    // The check window names itself: a live window manager.
    Window check(c);
    setWindows(c, check.id, "_NET_SUPPORTING_WM_CHECK", {check.id}, XCB_ATOM_WINDOW);
    setWindows(c, root, "_NET_SUPPORTING_WM_CHECK", {check.id}, XCB_ATOM_WINDOW);
    Window tray(c);
    xcb_set_selection_owner(c, tray.id, X11Display::atom(c, "_NET_SYSTEM_TRAY_S0"), XCB_CURRENT_TIME);
    Window dock(c), normal(c);
    setWindows(c, dock.id, "_NET_WM_WINDOW_TYPE", {X11Display::atom(c, "_NET_WM_WINDOW_TYPE_DOCK")}, XCB_ATOM_ATOM);
    setWindows(c, normal.id, "_NET_WM_WINDOW_TYPE", {X11Display::atom(c, "_NET_WM_WINDOW_TYPE_NORMAL")}, XCB_ATOM_ATOM);
    setWindows(c, root, "_NET_CLIENT_LIST", {normal.id}, XCB_ATOM_WINDOW);

    clients = Platform::X11Session::sessionClients();
    EXPECT_EQ(clients.windowManager, QSet<qint32>{self});
    EXPECT_EQ(clients.trayHost, QSet<qint32>{self});
    EXPECT_TRUE(clients.panels.isEmpty());

    setWindows(c, root, "_NET_CLIENT_LIST", {normal.id, dock.id}, XCB_ATOM_WINDOW);
    // A check property left behind by a window manager that has gone names
    // a window that does not name itself back.
    setWindows(c, check.id, "_NET_SUPPORTING_WM_CHECK", {normal.id}, XCB_ATOM_WINDOW);
    clients = Platform::X11Session::sessionClients();
    EXPECT_EQ(clients.panels, QSet<qint32>{self});
    EXPECT_TRUE(clients.windowManager.isEmpty());

    xcb_set_selection_owner(c, XCB_WINDOW_NONE, X11Display::atom(c, "_NET_SYSTEM_TRAY_S0"), XCB_CURRENT_TIME);
    xcb_delete_property(c, root, X11Display::atom(c, "_NET_SUPPORTING_WM_CHECK"));
    xcb_delete_property(c, root, X11Display::atom(c, "_NET_CLIENT_LIST"));
    xcb_flush(c);
}
