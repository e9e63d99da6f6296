#include "Ferrowick/app/TrayPresence.h"

#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>

namespace {

// An XEmbed tray manager of the test's own, on its own connection to the
// test's display: it owns _NET_SYSTEM_TRAY_S0 and announces itself to the
// root window as a starting tray does.
class FakeTray {
public:
    FakeTray() : c_(xcb_connect(nullptr, nullptr)) {}
    ~FakeTray()
    {
        stop();
        xcb_disconnect(c_);
    }

    bool start()
    {
        if (xcb_connection_has_error(c_))
            return false;
        xcb_screen_t *screen = xcb_setup_roots_iterator(xcb_get_setup(c_)).data;
        window_ = xcb_generate_id(c_);
        xcb_create_window(c_, XCB_COPY_FROM_PARENT, window_, screen->root, 0, 0, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_ONLY,
                          XCB_COPY_FROM_PARENT, 0, nullptr);
        const xcb_atom_t selection = atom("_NET_SYSTEM_TRAY_S0");
        xcb_set_selection_owner(c_, window_, selection, XCB_CURRENT_TIME);
        xcb_client_message_event_t manager{};
        manager.response_type = XCB_CLIENT_MESSAGE;
        manager.format = 32;
        manager.window = screen->root;
        manager.type = atom("MANAGER");
        manager.data.data32[0] = XCB_CURRENT_TIME;
        manager.data.data32[1] = selection;
        manager.data.data32[2] = window_;
        xcb_send_event(c_, 0, screen->root, XCB_EVENT_MASK_STRUCTURE_NOTIFY, reinterpret_cast<const char *>(&manager));
        xcb_flush(c_);
        return true;
    }

    void stop()
    {
        if (!window_)
            return;
        xcb_destroy_window(c_, window_);
        xcb_flush(c_);
        window_ = 0;
    }

private:
    xcb_atom_t atom(const char *name)
    {
        xcb_intern_atom_reply_t *reply =
            xcb_intern_atom_reply(c_, xcb_intern_atom(c_, 0, uint16_t(std::strlen(name)), name), nullptr);
        const xcb_atom_t a = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
        std::free(reply);
        return a;
    }

    xcb_connection_t *c_;
    xcb_window_t window_ = 0;
};

} // namespace

// A tray that starts after the application, and goes away again (a panel
// started late, or stopped), is followed while the application runs.
TEST(X11TrayPresence, FollowsATrayThatStartsAndStops)
{
    TrayPresence presence;
    ASSERT_FALSE(presence.available()); // a bare display has no tray
    QSignalSpy changes(&presence, &TrayPresence::availableChanged);

    FakeTray tray;
    ASSERT_TRUE(tray.start());
    ASSERT_TRUE(QTest::qWaitFor([&] { return changes.count() == 1; }, 10000));
    EXPECT_TRUE(presence.available());
    EXPECT_EQ(changes.last().at(0).toBool(), true);

    tray.stop();
    ASSERT_TRUE(QTest::qWaitFor([&] { return changes.count() == 2; }, 10000));
    EXPECT_FALSE(presence.available());
}
