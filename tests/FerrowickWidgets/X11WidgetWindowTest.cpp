#include "FerrowickWidgets/WidgetHost.h"
#include "SnapshotFiles.h"
#include "common/X11Display.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <gtest/gtest.h>

// Needs an X11 display: ctest runs the X11* suites under tests/common/with-xvfb;
// skipped on the offscreen platform. No window manager runs there, so what
// is checked is each window's own _NET_WM_STATE as it is mapped: the state a
// window manager reads to keep it below other windows and out of the taskbar.
TEST(X11WidgetWindow, ShownWindowsKeepBelowAndStayOutOfTheTaskbar)
{
    xcb_connection_t *c = X11Display::connection();
    if (!c)
        GTEST_SKIP() << "no X11 display";
    SharedFolder folder;
    const Core::Date now{1'700'000'000};
    Provider provider(Provider::Environment{
        [now] { return now; },
        [&folder](const QString &) { return std::optional(folder.path()); },
        &Platform::WidgetKit::readContainerFile,
    });
    WidgetHost host(std::move(provider), std::nullopt, QDBusConnection(QStringLiteral("none")), [now] { return now; });
    ASSERT_FALSE(host.windows().empty());
    for (const auto &window : host.windows()) {
        window->show();
        QCoreApplication::processEvents();
        const QList<QByteArray> state = X11Display::netWmState(c, xcb_window_t(window->winId()));
        EXPECT_TRUE(state.contains("_NET_WM_STATE_BELOW")) << state.join(' ').toStdString();
        EXPECT_TRUE(state.contains("_NET_WM_STATE_SKIP_TASKBAR")) << state.join(' ').toStdString();
    }
}
