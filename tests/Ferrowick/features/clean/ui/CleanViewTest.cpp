#include "Ferrowick/features/clean/ui/CleanView.h"

#include "CleanPaneFixture.h"
#include "Platform/FileTrees.h"
#include "Ferrowick/features/clean/ui/CachesPane.h"
#include "Ferrowick/features/clean/ui/CleanWidgets.h"
#include "Ferrowick/features/clean/ui/FileToolPane.h"
#include "Ferrowick/features/clean/ui/StartupPane.h"
#include "Ferrowick/features/clean/ui/StoragePane.h"
#include "Ferrowick/features/clean/ui/UninstallPane.h"

#include <QAbstractButton>
#include <QPushButton>

#include <gtest/gtest.h>

using Mode = CleanStore::Mode;
using namespace FileTrees;

class CleanViewTest : public CleanPaneFixture {};

TEST_F(CleanViewTest, EachSegmentShowsItsToolsPaneWithoutStartingAnything)
{
    CleanView view(*store, actions());
    QStringList titles;
    for (Mode m : CleanStore::allModes())
        titles << view.segment(m)->text();
    EXPECT_EQ(titles, (QStringList{"Dev Caches", "Large Files", "Duplicates", "Old Downloads", "Leftovers", "Startup",
                                   "Storage Map", "Uninstaller"}));
    EXPECT_TRUE(qobject_cast<CachesPane *>(view.pane()));
    EXPECT_TRUE(view.segment(Mode::caches)->isChecked());

    view.segment(Mode::large)->click();
    EXPECT_EQ(store->mode(), Mode::large);
    auto *large = qobject_cast<FileListPane *>(view.pane());
    ASSERT_TRUE(large);
    EXPECT_EQ(large->mode(), Mode::large);
    EXPECT_EQ(large->prompt()->title(), "Files over 100 MB in your home folder");
    EXPECT_FALSE(store->busy());

    // The palette (or anything else) changing the mode moves the page too.
    store->setMode(Mode::downloads);
    auto *downloads = qobject_cast<FileListPane *>(view.pane());
    ASSERT_TRUE(downloads);
    EXPECT_EQ(downloads->prompt()->title(), "Downloads untouched for 90 days");
    EXPECT_TRUE(view.segment(Mode::downloads)->isChecked());
    store->setOldDownloadDays(60);
    EXPECT_EQ(downloads->prompt()->title(), "Downloads untouched for 60 days");

    store->setMode(Mode::duplicates);
    EXPECT_TRUE(qobject_cast<DuplicatesPane *>(view.pane()));
    store->setMode(Mode::leftovers);
    EXPECT_TRUE(qobject_cast<LeftoversPane *>(view.pane()));
    store->setMode(Mode::startup);
    EXPECT_TRUE(qobject_cast<StartupPane *>(view.pane()));
    store->setMode(Mode::storage);
    EXPECT_TRUE(qobject_cast<StoragePane *>(view.pane()));
    store->setMode(Mode::uninstall);
    EXPECT_TRUE(qobject_cast<UninstallPane *>(view.pane()));
    EXPECT_FALSE(store->scanRunning());
}

TEST_F(CleanViewTest, TheBannerShowsTheLastResultAcrossToolsUntilDismissed)
{
    CleanView view(*store, actions());
    EXPECT_FALSE(view.bannerShown());

    store->setLastResult(QStringLiteral("Couldn't move a: busy"), true);
    EXPECT_TRUE(view.bannerShown());
    EXPECT_EQ(view.bannerText(), "Couldn't move a: busy");
    EXPECT_TRUE(view.bannerIsError());

    store->setMode(Mode::duplicates);
    store->setMode(Mode::storage);
    EXPECT_TRUE(view.bannerShown());
    store->setLastResult(QStringLiteral("Moved 1 item (1 KB) to the Trash."), false);
    EXPECT_FALSE(view.bannerIsError());
    EXPECT_EQ(view.bannerText(), "Moved 1 item (1 KB) to the Trash.");

    view.openTrashButton()->click();
    EXPECT_EQ(trashOpened, 1);
    view.dismissButton()->click();
    EXPECT_FALSE(view.bannerShown());
    EXPECT_EQ(store->lastResult(), std::nullopt);
}

TEST_F(CleanViewTest, AScanKeepsRunningWhileAnotherToolIsShownAndShowsAgainOnReturn)
{
    file(h.path() + "/media/movie.mkv", 200 * 1048576);
    CleanView view(*store, actions());
    store->setMode(Mode::large);
    store->scan(Mode::large);
    EXPECT_EQ(qobject_cast<FileToolPane *>(view.pane())->state(), FileToolPane::State::scanning);
    store->setMode(Mode::duplicates);
    EXPECT_EQ(qobject_cast<FileToolPane *>(view.pane())->state(), FileToolPane::State::prompt);
    EXPECT_EQ(store->busy(), Mode::large);
    store->setMode(Mode::large);
    EXPECT_EQ(qobject_cast<FileToolPane *>(view.pane())->state(), FileToolPane::State::scanning);
    settle();
    EXPECT_EQ(qobject_cast<FileToolPane *>(view.pane())->state(), FileToolPane::State::list);
}

// A coloured button that cannot be pressed does not look like one that can.
TEST_F(CleanViewTest, DisabledProminentButtonsLookDisabled)
{
    QWidget parent;
    QPushButton *scan = CleanWidgets::scanButton(*store, Mode::large, &parent);
    scan->resize(scan->sizeHint());
    const QImage enabled = scan->grab().toImage();
    scan->setEnabled(false);
    const QImage disabled = scan->grab().toImage();
    EXPECT_NE(enabled, disabled);
    // The fill goes with the enabled state.
    const QPoint middle(scan->width() / 2, 3);
    EXPECT_NE(enabled.pixelColor(middle), disabled.pixelColor(middle));
}
