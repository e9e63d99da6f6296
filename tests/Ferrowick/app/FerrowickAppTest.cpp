#include "Ferrowick/app/FerrowickApp.h"
#include "Ferrowick/shell/MainWindowController.h"
#include "SharedModel.h"

#include <QMenuBar>
#include <QPointer>
#include <QTest>
#include <gtest/gtest.h>

namespace {
void closeAndRelease(MainWindowController &windows)
{
    QPointer<QWidget> window = windows.window();
    if (!window)
        return;
    window->close();
    ASSERT_TRUE(QTest::qWaitFor([&] { return window.isNull() && windows.window() == nullptr; }, 5000));
}
} // namespace

TEST(FerrowickApp, WindowsBuiltAfterItIsGoneDoNotCallBackIntoIt)
{
    freshSharedModel();
    MainWindowController &windows = MainWindowController::shared();
    closeAndRelease(windows);
    {
        FerrowickApp app;
        windows.show();
        ASSERT_NE(windows.window(), nullptr);
        EXPECT_NE(windows.window()->findChild<QMenuBar *>(), nullptr);
        closeAndRelease(windows);
    }
    // The shared controller lives on and may build another window.
    windows.show();
    ASSERT_NE(windows.window(), nullptr);
    EXPECT_EQ(windows.window()->findChild<QMenuBar *>(), nullptr);
    closeAndRelease(windows);
}
