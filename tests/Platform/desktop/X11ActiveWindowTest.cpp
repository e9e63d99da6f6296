#include "Platform/desktop/X11Session.h"

#include <QGuiApplication>
#include <QTest>
#include <QWidget>
#include <gtest/gtest.h>

#include <xcb/xcb.h>

#include <cstring>

// Needs an X11 display: ctest runs the X11* suites under tests/common/with-xvfb;
// skipped on the offscreen platform. The test plays the window manager: it
// sets the root window's _NET_ACTIVE_WINDOW itself.
TEST(X11ActiveWindow, ChangesAreReportedWhileTheOwnerLives)
{
    auto *x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    if (!x11 || !x11->connection())
        GTEST_SKIP() << "no X11 display";
    xcb_connection_t *c = x11->connection();
    int changes = 0;
    auto owner = std::make_unique<QObject>();
    ASSERT_TRUE(Platform::X11Session::watchActiveWindow(owner.get(), [&] { ++changes; }));

    QWidget window;
    window.show();
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    auto cookie = xcb_intern_atom(c, 0, 18, "_NET_ACTIVE_WINDOW");
    xcb_intern_atom_reply_t *reply = xcb_intern_atom_reply(c, cookie, nullptr);
    ASSERT_TRUE(reply);
    const xcb_atom_t active = reply->atom;
    free(reply);
    auto setActive = [&](uint32_t w) {
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, root, active, XCB_ATOM_WINDOW, 32, 1, &w);
        xcb_flush(c);
    };
    setActive(uint32_t(window.winId()));
    EXPECT_TRUE(QTest::qWaitFor([&] { return changes >= 1; }, 10000));

    // Once the owner is gone its watch ends; a second watch shows the change
    // has been read.
    owner.reset();
    const int before = changes;
    int seenByOther = 0;
    QObject other;
    ASSERT_TRUE(Platform::X11Session::watchActiveWindow(&other, [&] { ++seenByOther; }));
    setActive(XCB_WINDOW_NONE);
    EXPECT_TRUE(QTest::qWaitFor([&] { return seenByOther >= 1; }, 10000));
    EXPECT_EQ(changes, before);
}

// The active window's pid is kept between reads and followed through the
// root window's events: each change the window manager makes is read back,
// including one to a window whose owner has not named itself yet.
TEST(X11ActiveWindow, PidFollowsTheActiveWindow)
{
    auto *x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    if (!x11 || !x11->connection())
        GTEST_SKIP() << "no X11 display";
    xcb_connection_t *c = x11->connection();
    const auto intern = [&](const char *name) {
        xcb_intern_atom_reply_t *reply =
            xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, uint16_t(strlen(name)), name), nullptr);
        const xcb_atom_t a = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
        free(reply);
        return a;
    };
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    const xcb_atom_t active = intern("_NET_ACTIVE_WINDOW");
    const xcb_atom_t wmPid = intern("_NET_WM_PID");
    const auto setActive = [&](uint32_t w) {
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, root, active, XCB_ATOM_WINDOW, 32, 1, &w);
        xcb_flush(c);
    };
    const auto setPid = [&](const QWidget &w, uint32_t pid) {
        const auto id = xcb_window_t(w.winId());
        if (pid)
            xcb_change_property(c, XCB_PROP_MODE_REPLACE, id, wmPid, XCB_ATOM_CARDINAL, 32, 1, &pid);
        else
            xcb_delete_property(c, id, wmPid);
        xcb_flush(c);
    };
    const auto becomes = [&](std::optional<qint32> pid) {
        return QTest::qWaitFor([&] { return Platform::X11Session::activeWindowPid() == pid; }, 10000);
    };
    QWidget first, second;
    first.show();
    second.show();
    setPid(first, 4242);
    setPid(second, 0);

    setActive(uint32_t(first.winId()));
    EXPECT_TRUE(becomes(4242));
    setActive(uint32_t(second.winId()));
    EXPECT_TRUE(becomes(std::nullopt));
    setPid(second, 4343); // named after it became active
    EXPECT_TRUE(becomes(4343));
    setActive(XCB_WINDOW_NONE);
    EXPECT_TRUE(becomes(std::nullopt));
    setActive(uint32_t(first.winId()));
    EXPECT_TRUE(becomes(4242));
}
