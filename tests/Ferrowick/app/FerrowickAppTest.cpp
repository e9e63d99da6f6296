#include "Ferrowick/app/FerrowickApp.h"
#include "Ferrowick/shell/MainWindowController.h"
#include "SharedModel.h"

#include <QApplication>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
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
    AppModel &model = freshSharedModel();
    MainWindowController windows(model);
    {
        FerrowickApp app(model, windows);
        windows.show();
        ASSERT_NE(windows.window(), nullptr);
        EXPECT_NE(windows.window()->findChild<QMenuBar *>(), nullptr);
        closeAndRelease(windows);
    }
    // The controller lives on and may build another window.
    windows.show();
    ASSERT_NE(windows.window(), nullptr);
    EXPECT_EQ(windows.window()->findChild<QMenuBar *>(), nullptr);
    closeAndRelease(windows);
}

// "Check for Updates…" comes right after "About Ferrowick" in the
// application menu; the About item says what is installed.
TEST(FerrowickApp, ApplicationMenuStartsWithAboutThenUpdates)
{
    AppModel &model = freshSharedModel();
    MainWindowController windows(model);
    FerrowickApp app(model, windows);
    std::unique_ptr<QMenuBar> bar(app.makeMenuBar());
    const QList<QAction *> menus = bar->actions();
    ASSERT_FALSE(menus.isEmpty());
    EXPECT_EQ(menus.first()->text(), "Ferrowick");
    const QList<QAction *> items = menus.first()->menu()->actions();
    ASSERT_GE(items.size(), 2);
    EXPECT_EQ(items[0], app.aboutAction());
    EXPECT_EQ(items[0]->text(), "About Ferrowick");
    EXPECT_EQ(items[1]->text(), QString::fromUtf8("Check for Updates…"));

    app.aboutAction()->trigger();
    QMessageBox *about = nullptr;
    for (QWidget *w : QApplication::topLevelWidgets())
        if (auto *candidate = qobject_cast<QMessageBox *>(w); candidate && candidate->isVisible())
            about = candidate;
    ASSERT_NE(about, nullptr);
    EXPECT_EQ(about->windowTitle(), "About Ferrowick");
    EXPECT_TRUE(about->text().startsWith("Ferrowick "));
    about->close();
}
