#include "Platform/desktop/X11Session.h"
#include "common/X11Display.h"

#include <QWidget>
#include <gtest/gtest.h>

// Needs an X11 display: ctest runs the X11* suites under tests/common/with-xvfb;
// skipped on the offscreen platform. No window manager runs there, so what
// is checked is the window's own _NET_WM_STATE, which a window manager reads
// when the window is mapped.
TEST(X11Taskbar, SkipTaskbarIsAddedOnceAndRemovedLeavingOtherStates)
{
    xcb_connection_t *c = X11Display::connection();
    if (!c)
        GTEST_SKIP() << "no X11 display";
    QWidget window;
    const auto id = xcb_window_t(window.winId()); // made, not yet mapped
    const xcb_atom_t stateAtom = X11Display::atom(c, "_NET_WM_STATE");
    const xcb_atom_t above = X11Display::atom(c, "_NET_WM_STATE_ABOVE");
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, id, stateAtom, XCB_ATOM_ATOM, 32, 1, &above);

    EXPECT_TRUE(Platform::X11Session::setSkipTaskbar(id, true));
    EXPECT_TRUE(Platform::X11Session::setSkipTaskbar(id, true));
    EXPECT_EQ(X11Display::netWmState(c, id), (QList<QByteArray>{"_NET_WM_STATE_ABOVE", "_NET_WM_STATE_SKIP_TASKBAR"}));
    EXPECT_TRUE(Platform::X11Session::setSkipTaskbar(id, false));
    EXPECT_EQ(X11Display::netWmState(c, id), QList<QByteArray>{"_NET_WM_STATE_ABOVE"});
    EXPECT_FALSE(Platform::X11Session::setSkipTaskbar(XCB_WINDOW_NONE, true));
}
