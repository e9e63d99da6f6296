/*
 * Drives the file-tool panes over the fixture's stores and a temporary home folder. A test builds
 * a pane on one store, starts a scan through the pane's button or the store's scanner, and calls
 * settle() before it reads the state, rows and action bar. Pane and test share the store, so a
 * selection set on the store shows up in the bar, and a click on a row's checkbox changes the
 * store. Questions asked and files revealed are collected in the fixture's lists, where the tests
 * compare them.
 */
#include "Ferrowick/features/clean/ui/FileToolPane.h"

#include "CleanPaneFixture.h"
#include "Ferrowick/features/clean/ui/CleanWidgets.h"
#include "Ferrowick/features/clean/ui/FileActionBar.h"
#include "Ferrowick/features/clean/ui/FileRow.h"
#include "Ferrowick/ui/ContentUnavailableView.h"
#include "Platform/support/FileTrees.h"
#include "common/Table.h"

#include <QDir>
#include <QListView>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>

#include <gtest/gtest.h>

using Mode = CleanSection::Mode;
using State = FileToolPane::State;
using namespace FileTrees;

namespace {

// The panes print this unit as MB, so a file of 200 * MiB reads as "200 MB" in the expected texts.
constexpr qint64 MiB = 1048576;

// A function and not a constant because the pane takes something it can call for its title;
// downloads() passes a lambda in the same place.
QString largeTitle() { return QStringLiteral("Files over 100 MB in your home folder"); }

// The paths of the file rows, ticked ones marked with "+".
QStringList rowsOf(const FileToolPane &pane)
{
    QStringList out;
    // Rows come out in the model's order, a header as "# " plus its text and a file as the part
    // after its last slash, so /media/movie.mkv gives "movie.mkv".
    for (const auto &r : pane.model()->rows()) {
        if (r.isHeader())
            out << QStringLiteral("# ") + r.headerText();
        else
            out << r.file.path.section(u'/', -1);
    }
    return out;
}

} // namespace

class FileListPaneTest : public CleanPaneFixture {
protected:
    std::unique_ptr<FileListPane> large()
    {
        return std::make_unique<FileListPane>(stores->large, stores->section, actions(), largeTitle,
                                              QStringLiteral("No files over 100 MB found."));
    }
    std::unique_ptr<FileListPane> downloads()
    {
        return std::make_unique<FileListPane>(
            stores->downloads, stores->section, actions(),
            [this] {
                // The day count is read anew at each call, so the title follows the stepper. The
                // lambda holds this, so the pane must not outlive the fixture object.
                return QStringLiteral("Downloads untouched for %1 days").arg(stores->downloads.oldDownloadDays());
            },
            QStringLiteral("Your Downloads folder has nothing that old."));
    }
    // Runs one tool's scan to its end without going through a pane. A failed ASSERT here leaves
    // only this helper; the calling test carries on.
    void scanned(Mode mode)
    {
        stores->scanner(mode)->scan();
        settle();
        ASSERT_FALSE(stores->section.busy());
    }
};

TEST_F(FileListPaneTest, ThePromptsOfTheFileToolsNameWhatTheyLookFor)
{
    auto l = large();
    auto d = downloads();
    DuplicatesPane dup(stores->duplicates, stores->section, actions());
    LeftoversPane left(stores->leftovers, stores->section, actions());
    struct Row {
        const char *name;
        FileToolPane *pane;
        QString title, symbol, description;
    };
    TestTable::forEach<Row>(
        {
            {"large", l.get(), largeTitle(), "doc.badge.ellipsis",
             "Scans your home folder. Hidden folders, caches and dependency folders are skipped."},
            {"downloads", d.get(), "Downloads untouched for 90 days", "arrow.down.circle",
             "Lists items in ~/Downloads you haven't touched in a while."},
            {"duplicates", &dup, "Find duplicate files", "doc.on.doc",
             "Compares files over 1 MB by size, then by content hash. Nothing is selected without your review."},
            {"leftovers", &left, "Find app leftovers", "archivebox",
             "Looks for preferences, caches and support folders of apps you've deleted."},
        },
        [](const Row &r) {
            // No scan has run, so each pane must still be at its prompt with a scan button. The
            // day stepper belongs to the Downloads prompt alone, which is why its presence is
            // compared with the mode.
            EXPECT_EQ(r.pane->state(), State::prompt);
            EXPECT_EQ(r.pane->prompt()->title(), r.title);
            EXPECT_EQ(r.pane->prompt()->symbol(), r.symbol);
            EXPECT_EQ(r.pane->prompt()->description(), r.description);
            EXPECT_TRUE(r.pane->prompt()->findChild<QPushButton *>("scan"));
            EXPECT_EQ(r.pane->prompt()->findChild<QSpinBox *>("days") != nullptr, r.pane->mode() == Mode::downloads);
        });
}

TEST_F(FileListPaneTest, TheDayStepperMovesByThirtyInsideItsRange)
{
    auto pane = downloads();
    auto *days = pane->prompt()->findChild<QSpinBox *>("days");
    ASSERT_TRUE(days);
    // One step is 30 days and the result is clamped to 7 to 720. From 90, one step down gives 60
    // and two up give 120; ten down would be -180 and stops at 7, and a hundred up from there
    // would be 3007 and stops at 720.
    EXPECT_EQ(days->text(), "Older than 90 days");
    days->stepDown();
    EXPECT_EQ(stores->downloads.oldDownloadDays(), 60);
    EXPECT_EQ(pane->prompt()->title(), "Downloads untouched for 60 days");
    days->stepBy(2);
    EXPECT_EQ(stores->downloads.oldDownloadDays(), 120);
    days->stepBy(-10);
    EXPECT_EQ(stores->downloads.oldDownloadDays(), 7);
    days->stepBy(100);
    EXPECT_EQ(stores->downloads.oldDownloadDays(), 720);
}

TEST_F(FileListPaneTest, AScanGoesFromPromptThroughScanningToItsList)
{
    // The larger file comes first in the list. By name clip.mkv would lead, so these two sizes
    // tell the orders apart.
    file(h.path() + "/media/movie.mkv", 200 * MiB);
    file(h.path() + "/media/clip.mkv", 150 * MiB);
    auto pane = large();
    pane->prompt()->findChild<QPushButton *>("scan")->click();
    // Checked before settle() so that the scan is still under way. Rescan is off meanwhile, and on
    // again once the list is there.
    EXPECT_EQ(pane->state(), State::scanning);
    EXPECT_FALSE(pane->bar()->rescanButton()->isEnabled());
    settle();
    EXPECT_EQ(pane->state(), State::list);
    EXPECT_EQ(rowsOf(*pane), (QStringList{"# " + largeTitle(), "movie.mkv", "clip.mkv"}));
    EXPECT_EQ(pane->bar()->summary(), "Nothing selected");
    EXPECT_FALSE(pane->bar()->trashButton()->isEnabled());
    EXPECT_TRUE(pane->bar()->rescanButton()->isEnabled());

    // A rescan keeps the list on show and drops the ticks at once.
    stores->large.setSelectedFiles({h.path() + "/media/movie.mkv"});
    pane->bar()->rescanButton()->click();
    EXPECT_EQ(pane->state(), State::list);
    EXPECT_TRUE(stores->large.selectedFiles().isEmpty());
    settle();

    // Cancelling a first scan goes back to the prompt.
    auto other = downloads();
    // Started on the store and not through the pane, which must follow the store's state either
    // way. A cancelled first scan has no result to show, so the pane returns to the prompt and not
    // to the empty view.
    stores->downloads.scan();
    EXPECT_EQ(other->state(), State::scanning);
    other->scanningView()->cancelButton()->click();
    settle();
    EXPECT_EQ(other->state(), State::prompt);
}

TEST_F(FileListPaneTest, AScanThatFindsNothingSaysSo)
{
    auto pane = large();
    scanned(Mode::large);
    EXPECT_EQ(pane->state(), State::empty);
    EXPECT_EQ(pane->emptyView()->title(), "No files over 100 MB found.");
    EXPECT_EQ(pane->emptyView()->symbol(), "checkmark.seal");
    // With nothing to tick the trash button stays off, but Rescan must work, or there would be no
    // way to look again from here.
    EXPECT_EQ(pane->bar()->summary(), "Nothing selected");
    EXPECT_FALSE(pane->bar()->trashButton()->isEnabled());
    EXPECT_TRUE(pane->bar()->rescanButton()->isEnabled());
}

// Without a Downloads folder Old Downloads says the folder is missing,
// rather than that it holds nothing that old.
TEST_F(FileListPaneTest, WithoutADownloadsFolderOldDownloadsSaysItIsMissing)
{
    auto pane = downloads();
    // The test means nothing if the folder is already there, so this stops it early.
    ASSERT_FALSE(QDir(h.places.downloads).exists());
    scanned(Mode::downloads);
    EXPECT_EQ(pane->state(), State::empty);
    // Builds the path as the pane shows it: /home/ann/Downloads under the home /home/ann becomes
    // ~/Downloads. The added slash keeps a sibling such as /home/ann2 from matching. The temporary
    // home may lie outside the real one, and then the path stays whole.
    const QString shown = h.places.downloads.startsWith(QDir::homePath() + "/")
                              ? "~" + h.places.downloads.mid(QDir::homePath().size())
                              : h.places.downloads;
    EXPECT_EQ(pane->emptyView()->title(), "There is no Downloads folder at " + shown + ", or Ferrowick can't read it.");
    EXPECT_EQ(pane->emptyView()->symbol(), "folder"); // not the mark of a clean result

    // The same pane is scanned again, so the message about the missing folder has to give way to
    // the ordinary empty one.
    ASSERT_TRUE(QDir().mkpath(h.places.downloads));
    scanned(Mode::downloads);
    EXPECT_EQ(pane->emptyView()->title(), "Your Downloads folder has nothing that old.");
    EXPECT_EQ(pane->emptyView()->symbol(), "checkmark.seal");
}

TEST_F(FileListPaneTest, TheBarCountsOnlyItsOwnTicksAndConfirmsBeforeMoving)
{
    file(h.path() + "/media/movie.mkv", 200 * MiB);
    // Exactly 100 MB is still listed, as the lower bound is inclusive; the question about 2 items
    // below depends on it.
    file(h.path() + "/media/clip.mkv", 100 * MiB);
    auto pane = large();
    // The clicks below aim at row rectangles, which need a pane that has a size and has been laid
    // out.
    pane->resize(800, 500);
    pane->show();
    scanned(Mode::large);
    const QString movie = h.path() + "/media/movie.mkv", clip = h.path() + "/media/clip.mkv";

    // Ticking through the row's checkbox; a tick of another list is ignored.
    QListView *list = pane->listView();
    // Row 0 is the header, so row 1 is the first file, the larger movie.mkv.
    const QRect row1 = list->visualRect(pane->model()->index(1));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, FileRow::checkRect(row1).center());
    EXPECT_EQ(stores->large.selectedFiles(), QSet<QString>{movie});
    // old.zip is selected in the store but has no row in this list, so the bar counts 1 file and
    // 200 MB.
    stores->large.setSelectedFiles({movie, h.path() + "/Downloads/old.zip"});
    EXPECT_EQ(pane->bar()->summary(), "1 selected · 200 MB");
    EXPECT_EQ(pane->bar()->confirmationTitle(), "Move 1 item (200 MB) to the Trash?");

    // The reveal button reveals that row's file.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, FileRow::revealRect(row1).center());
    EXPECT_EQ(revealed, QStringList{movie});

    // Saying no moves nothing.
    stores->large.setSelectedFiles({movie, clip});
    answerYes = false;
    pane->bar()->trashButton()->click();
    ASSERT_EQ(questions.size(), 1);
    EXPECT_EQ(questions[0], (Confirmation{"Move 2 items (300 MB) to the Trash?", {}, "Move to Trash"}));
    settle();
    EXPECT_TRUE(exists(movie) && exists(clip));

    // Saying yes moves the ticked files of this list into the temporary
    // home's Trash, prunes them and reports on the banner.
    stores->large.setSelectedFiles({clip});
    answerYes = true;
    pane->bar()->trashButton()->click();
    settle();
    EXPECT_FALSE(exists(clip));
    EXPECT_TRUE(exists(h.path() + "/.local/share/Trash/files/clip.mkv"));
    EXPECT_EQ(rowsOf(*pane), (QStringList{"# " + largeTitle(), "movie.mkv"}));
    EXPECT_EQ(stores->section.lastResult(), "Moved 1 item (100 MB) to the Trash. Empty the Trash to free the space.");
    EXPECT_EQ(pane->bar()->summary(), "Nothing selected");
}

TEST_F(FileListPaneTest, RowsShowTheFolderWithTheHomeShortAndDatesOnlyWhenKnown)
{
    struct Row {
        const char *name;
        QString path, folder;
    };
    // Only a leading home folder followed by a slash, or by nothing, is shortened. /home/ann2
    // merely shares the letters, and a second /home/ann further down the path is kept.
    TestTable::forEach<Row>(
        {
            {"in home", "/home/ann/media/a.mkv", "~/media"},
            {"home spelled again further down", "/home/ann/x/home/ann/a", "~/x/home/ann"},
            {"outside home", "/srv/home/ann/a", "/srv/home/ann"},
            {"a sibling sharing the prefix", "/home/ann2/a", "/home/ann2"},
            {"directly in home", "/home/ann/a", "~"},
        },
        [](const Row &r) { EXPECT_EQ(FileRow::folderText(r.path, "/home/ann"), r.folder); });
    // A date this far back counts as unknown and gives an empty text. For the other date it is
    // enough that some text appears, since its wording is not what is tested.
    EXPECT_EQ(FileRow::dateText(Core::Date{-62135596800.0 - 1}), "");
    EXPECT_FALSE(FileRow::dateText(Core::Date{1700000000}).isEmpty());
}
