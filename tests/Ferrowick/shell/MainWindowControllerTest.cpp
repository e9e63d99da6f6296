/*
 * Checks the main window's life from opening to deletion, and what section switches and the
 * palette do to the view inside it. The controller tests open and close a top-level window through
 * MainWindowController, while the MainWindow tests build the view directly. Both kinds steer it
 * through the window state from sharedWindowState(), which outlives each window. A closed window
 * is deleted later by the event loop, so a wait of up to five seconds stands between a close and
 * the checks that need the old window gone.
 */
#include "Ferrowick/shell/MainWindowController.h"
#include "Ferrowick/features/history/ui/HistoryView.h"
#include "Ferrowick/features/overview/ui/OverviewView.h"
#include "Ferrowick/shell/FeatureCatalog.h"
#include "Ferrowick/shell/MainWindow.h"
#include "Ferrowick/shell/Sidebar.h"
#include "Ferrowick/ui/PageHeader.h"
#include "Ferrowick/ui/Theme.h"
#include "SharedModel.h"
#include "SharedWindow.h"

#include <QGuiApplication>
#include <QPixmapCache>
#include <QPointer>
#include <QScreen>
#include <QTest>
#include <gtest/gtest.h>

namespace {
// Runs the event loop until the old window is deleted and the controller hands out none, for at
// most five seconds; false means the time ran out. A QPointer turns null by itself when its widget
// is destroyed, so the deletion is seen without touching freed memory.
bool released(MainWindowController &windows, QPointer<QWidget> old)
{
    return QTest::qWaitFor([&] { return old.isNull() && windows.hostWindow() == nullptr; }, 5000);
}
} // namespace

TEST(MainWindowController, CloseKeepsSelectionAndStartsPagesAfresh)
{
    AppModel &model = freshSharedModel();
    MainWindowController windows{model, sharedWindowState()};
    // Set before show(), so that the first page built is the history page, which has a field the
    // test can alter.
    sharedWindowState().setSelection(Section::history);
    windows.show();
    QPointer<QWidget> first = windows.hostWindow();
    ASSERT_TRUE(first);
    EXPECT_EQ(first->minimumSize(), QSize(1000, 660));
    auto *history = qobject_cast<HistoryView *>(windows.mainWindow()->page());
    ASSERT_NE(history, nullptr);
    EXPECT_EQ(history->hours, 24);
    // Not the default, so a page that lived through the close would still say 6 below, where a new
    // one says 24.
    history->hours = 6;
    sharedWindowState().setPaletteShown(true);
    EXPECT_TRUE(sharedWindowState().windowVisible());

    first->close();
    EXPECT_FALSE(sharedWindowState().windowVisible());
    EXPECT_FALSE(sharedWindowState().paletteShown());
    EXPECT_TRUE(first); // released on the next turn of the event loop, not during close
    ASSERT_TRUE(released(windows, first));

    // The selection lives in the shared state and comes back with the new window, while the hours
    // belong to the page and start again.
    windows.show();
    ASSERT_NE(windows.hostWindow(), nullptr);
    EXPECT_EQ(sharedWindowState().selection(), Section::history);
    EXPECT_TRUE(sharedWindowState().windowVisible());
    EXPECT_FALSE(windows.mainWindow()->paletteOverlay()->isVisible());
    auto *again = qobject_cast<HistoryView *>(windows.mainWindow()->page());
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->hours, 24);
}

TEST(MainWindowController, ShowingAnOpenWindowDoesNotRebuildIt)
{
    AppModel &model = freshSharedModel();
    MainWindowController windows{model, sharedWindowState()};
    windows.show();
    QWidget *window = windows.hostWindow();
    // A new window could by chance get the old one's address, so comparing pointers is not enough.
    // The palette still being open after the second show() is the other sign that nothing was
    // rebuilt.
    sharedWindowState().setPaletteShown(true);
    windows.show();
    EXPECT_EQ(windows.hostWindow(), window);
    EXPECT_TRUE(windows.mainWindow()->paletteOverlay()->isVisible());
}

TEST(MainWindowController, ShowRightAfterCloseGivesANewWindow)
{
    AppModel &model = freshSharedModel();
    MainWindowController windows{model, sharedWindowState()};
    windows.show();
    QPointer<QWidget> first = windows.hostWindow();
    // No event loop runs between this close and the next show(), so the first window still exists
    // when the second is asked for.
    first->close();
    windows.show(); // same turn: the closing window must not be the one kept
    QPointer<QWidget> second = windows.hostWindow();
    ASSERT_TRUE(second);
    EXPECT_NE(second, first);
    // Here the loop runs and the first window is deleted. That late deletion must not make the
    // controller drop the second window, which the next checks look at.
    ASSERT_TRUE(QTest::qWaitFor([&] { return first.isNull(); }, 5000));
    EXPECT_EQ(windows.hostWindow(), second);
    EXPECT_TRUE(second->isVisible());
}

TEST(MainWindowController, ANewWindowKeepsItsTitleBarOnTheScreen)
{
    // The test screen is smaller than the window's first size.
    AppModel &model = freshSharedModel();
    MainWindowController windows{model, sharedWindowState()};
    windows.show();
    QWidget *window = windows.hostWindow();
    ASSERT_NE(window, nullptr);
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    // The frame geometry includes the window manager's frame, so its corner is that of the title
    // bar and not of the content.
    EXPECT_TRUE(area.contains(window->frameGeometry().topLeft()))
        << window->frameGeometry().x() << "," << window->frameGeometry().y();
    // Growing to the screen is left to the window manager, which knows its
    // frame: the frame's corner stays on the screen.
    ASSERT_TRUE(QTest::qWaitFor([&] { return window->windowState() & Qt::WindowMaximized; }, 5000));
    EXPECT_TRUE(area.contains(window->frameGeometry().topLeft()));
    window->close();
}

TEST(MainWindow, SectionSwitchBuildsANewPageAndHeader)
{
    AppModel &model = freshSharedModel();
    sharedWindowState().setSelection(std::nullopt); // none selected counts as the overview
    MainWindow window(model, sharedWindowState());
    EXPECT_EQ(window.shownSection(), Section::overview);
    EXPECT_NE(qobject_cast<OverviewView *>(window.page()), nullptr);
    EXPECT_TRUE(window.sidebar()->item(Section::overview)->isSelected());

    sharedWindowState().setSelection(Section::history);
    auto *history = qobject_cast<HistoryView *>(window.page());
    ASSERT_NE(history, nullptr);
    history->hours = 1;
    EXPECT_EQ(window.header()->title().title, "History");
    // Going away and back builds another history page, so the 1 set above is lost. The pointer
    // taken above belongs to the earlier page and must not be used from here on.
    sharedWindowState().setSelection(Section::memory);
    sharedWindowState().setSelection(Section::history);
    EXPECT_EQ(qobject_cast<HistoryView *>(window.page())->hours, 24);
    EXPECT_TRUE(window.sidebar()->item(Section::history)->isSelected());
    EXPECT_FALSE(window.sidebar()->item(Section::overview)->isSelected());

    // Walks the catalog itself, so a page added there is covered without a change here.
    for (const FeatureUi::Page &page : model.get<FeatureCatalog>().pages()) {
        sharedWindowState().setSelection(page.section);
        EXPECT_EQ(window.header()->title().title, page.title);
        EXPECT_NE(window.page(), nullptr);
    }
}

// The pictures of two crossing pages fit in the picture cache while they
// cross; afterwards it is bounded again.
TEST(MainWindow, PagesCrossWithRoomForTheirPictures)
{
    AppModel &model = freshSharedModel();
    sharedWindowState().setSelection(Section::overview);
    MainWindow window(model, sharedWindowState());
    window.resize(1320, 860);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    // Bounds the cache before the switches, so that the larger limit seen below comes from them.
    Theme::limitPictureCache();
    // A page, then another before the first is in place.
    for (const Section section : {Section::memory, Section::history}) {
        sharedWindowState().setSelection(section);
        // In device pixels: at a ratio of 2, a page of 1000 by 800 counts as 2000 by 1600.
        const QSize page = window.page()->parentWidget()->size() * window.devicePixelRatioF();
        // Two pictures at four bytes a pixel, divided by 1024 because the cache limit is in KiB. A
        // page of 1024 by 800 pixels asks for 2 * 1024 * 800 * 4 / 1024 = 6400 KiB on top of the
        // usual limit.
        EXPECT_GE(QPixmapCache::cacheLimit(), Theme::pictureCacheKiB + 2 * page.width() * page.height() * 4 / 1024);
    }
    ASSERT_TRUE(QTest::qWaitFor([&] { return QPixmapCache::cacheLimit() == Theme::pictureCacheKiB; }, 5000));
}

TEST(MainWindow, ClickOnTheDimmedAreaClosesThePalette)
{
    AppModel &model = freshSharedModel();
    MainWindow window(model, sharedWindowState());
    window.resize(1000, 660);
    sharedWindowState().setPaletteShown(true);
    // The window is never shown in this test, so isVisible() would be false; isVisibleTo() tells
    // whether the overlay would show along with the window.
    ASSERT_TRUE(window.paletteOverlay()->isVisibleTo(&window));
    QTest::mouseClick(window.paletteOverlay(), Qt::LeftButton, {}, QPoint(20, 20));
    EXPECT_FALSE(sharedWindowState().paletteShown());
}
