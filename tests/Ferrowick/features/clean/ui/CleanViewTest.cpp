/*
 * Checks the clean page as a whole: the row of tools, the pane under it, the result banner and how
 * the page looks in both colour schemes. The page and the section store drive each other, so the
 * tests click a segment and read the store, or change the store and read the page. Scans and
 * results live in the stores, which is why they outlast the pane that showed them. The fixture's
 * actions stand in for the desktop, except where one test builds the system actions on a private
 * bus with a URL opener of its own.
 */
#include "Ferrowick/features/clean/ui/CleanView.h"

#include "CleanPaneFixture.h"
#include "Ferrowick/features/clean/ui/CachesPane.h"
#include "Ferrowick/features/clean/ui/CleanWidgets.h"
#include "Ferrowick/features/clean/ui/FileToolPane.h"
#include "Ferrowick/features/clean/ui/StartupPane.h"
#include "Ferrowick/features/clean/ui/StoragePane.h"
#include "Ferrowick/features/clean/ui/UninstallPane.h"
#include "Ferrowick/ui/ContentUnavailableView.h"
#include "Ferrowick/ui/Theme.h"
#include "Platform/support/FileTrees.h"
#include "Platform/support/PrivateBus.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

using Mode = CleanSection::Mode;
using namespace FileTrees;

class CleanViewTest : public CleanPaneFixture {};

TEST_F(CleanViewTest, EachSegmentShowsItsToolsPaneWithoutStartingAnything)
{
    CleanView view(*stores, actions());
    QStringList titles;
    for (Mode m : CleanSection::allModes())
        titles << view.segment(m)->text();
    EXPECT_EQ(titles, (QStringList{"Dev Caches", "Large Files", "Duplicates", "Old Downloads", "Leftovers", "Startup",
                                   "Storage Map", "Uninstaller"}));
    EXPECT_TRUE(qobject_cast<CachesPane *>(view.pane()));
    EXPECT_TRUE(view.segment(Mode::caches)->isChecked());

    view.segment(Mode::large)->click();
    EXPECT_EQ(stores->section.mode(), Mode::large);
    // Large Files and Old Downloads share this pane class, so the cast alone would not tell them
    // apart; the mode or the prompt's title does.
    auto *large = qobject_cast<FileListPane *>(view.pane());
    ASSERT_TRUE(large);
    EXPECT_EQ(large->mode(), Mode::large);
    EXPECT_EQ(large->prompt()->title(), "Files over 100 MB in your home folder");
    EXPECT_FALSE(stores->section.busy());

    // The palette (or anything else) changing the mode moves the page too.
    stores->section.setMode(Mode::downloads);
    // The pane is asked for again after each change of mode, as an earlier pointer belongs to the
    // tool shown before.
    auto *downloads = qobject_cast<FileListPane *>(view.pane());
    ASSERT_TRUE(downloads);
    EXPECT_EQ(downloads->prompt()->title(), "Downloads untouched for 90 days");
    EXPECT_TRUE(view.segment(Mode::downloads)->isChecked());
    stores->downloads.setOldDownloadDays(60);
    // The prompt follows the setting while the pane is open, without choosing the tool again.
    EXPECT_EQ(downloads->prompt()->title(), "Downloads untouched for 60 days");

    stores->section.setMode(Mode::duplicates);
    EXPECT_TRUE(qobject_cast<DuplicatesPane *>(view.pane()));
    stores->section.setMode(Mode::leftovers);
    EXPECT_TRUE(qobject_cast<LeftoversPane *>(view.pane()));
    stores->section.setMode(Mode::startup);
    EXPECT_TRUE(qobject_cast<StartupPane *>(view.pane()));
    stores->section.setMode(Mode::storage);
    EXPECT_TRUE(qobject_cast<StoragePane *>(view.pane()));
    stores->section.setMode(Mode::uninstall);
    EXPECT_TRUE(qobject_cast<UninstallPane *>(view.pane()));
    // Every tool has been opened by now, including the storage map and the uninstaller, which fill
    // themselves; none of that counts as a running scan.
    EXPECT_FALSE(stores->section.scanRunning());
}

// The banner tells what came of the tool's last action until it is
// dismissed or another tool is chosen: under another tool it would read as
// that tool's result.
TEST_F(CleanViewTest, TheBannerShowsTheLastResultUntilDismissedOrAnotherToolIsChosen)
{
    CleanView view(*stores, actions());
    EXPECT_FALSE(view.bannerShown());

    stores->section.setLastResult(QStringLiteral("Couldn't move a: busy"), true);
    EXPECT_TRUE(view.bannerShown());
    EXPECT_EQ(view.bannerText(), "Couldn't move a: busy");
    EXPECT_TRUE(view.bannerIsError());

    view.segment(Mode::duplicates)->click();
    EXPECT_FALSE(view.bannerShown());
    // The result is removed from the store and not just hidden, so going back to the first tool
    // would not bring it up again.
    EXPECT_EQ(stores->section.lastResult(), std::nullopt);
    stores->section.setLastResult(QStringLiteral("Moved 2 items (2 KB) to the Trash."), false);
    stores->section.setMode(Mode::storage); // the palette chooses a tool too
    EXPECT_FALSE(view.bannerShown());
    stores->section.setLastResult(QStringLiteral("Moved 1 item (1 KB) to the Trash."), false);
    EXPECT_FALSE(view.bannerIsError());
    EXPECT_EQ(view.bannerText(), "Moved 1 item (1 KB) to the Trash.");

    view.openTrashButton()->click();
    // The fixture counts requests to open the Trash, so no file manager is started.
    EXPECT_EQ(trashOpened, 1);
    view.dismissButton()->click();
    EXPECT_FALSE(view.bannerShown());
    EXPECT_EQ(stores->section.lastResult(), std::nullopt);
}

TEST_F(CleanViewTest, WhenNothingCanOpenAFolderThePageSaysSoAndNamesIt)
{
    PrivateBus bus; // no file manager on it
    ASSERT_TRUE(bus.isValid());
    QList<QUrl> asked;
    // Captured by reference: setting it to true further down changes what the same actions object
    // answers.
    bool opens = false;
    // Stands in for the desktop's URL opener. It records each address in order and reports at once
    // whether it opened.
    CleanActions actions = CleanActions::system(bus.connect("client"), [&](const QUrl &url, auto done) {
        asked << url;
        done(opens);
    });
    CleanView view(*stores, actions);
    const QString folder = h.path() + "/.config/autostart";
    // Called on the local object and not through a button, yet the failure is expected in the
    // banner of the view built from it. The view therefore has to exist before the call.
    actions.openFolder(folder);
    ASSERT_TRUE(QTest::qWaitFor([&] { return view.bannerShown(); }, 10000));
    EXPECT_EQ(view.bannerText(), "No file manager is set up to open folders.\n" + folder);
    EXPECT_TRUE(view.bannerIsError());
    EXPECT_EQ(asked, QList<QUrl>{QUrl::fromLocalFile(folder)});
    // The path can be copied from the page.
    QLabel *text = nullptr;
    // The label is found by its text, which works only while the banner still shows this message.
    for (QLabel *l : view.findChildren<QLabel *>())
        if (l->text() == view.bannerText())
            text = l;
    ASSERT_TRUE(text);
    EXPECT_TRUE(text->textInteractionFlags() & Qt::TextSelectableByMouse);

    // A file to reveal names the file; the Trash names its folder.
    const QString file = h.path() + "/media/movie.mkv";
    actions.reveal(file);
    ASSERT_TRUE(QTest::qWaitFor([&] { return view.bannerText().endsWith(file); }, 10000));
    // The Trash is tried twice: first by its trash address and, when that fails, by the folder
    // behind it. The banner names the folder, which the user can look up by hand.
    actions.openTrash();
    const QString trash = h.places.paths.dataHome + "/Trash/files";
    EXPECT_EQ(view.bannerText(), "No file manager is set up to open folders.\n" + trash);
    // Four addresses have been asked for so far, and the first was checked above. For the file it
    // is the enclosing folder that was opened, though the banner names the file itself.
    EXPECT_EQ(asked.mid(1),
              (QList<QUrl>{QUrl::fromLocalFile(h.path() + "/media"), QUrl("trash:///"), QUrl::fromLocalFile(trash)}));

    // A folder that opens says nothing.
    view.dismissButton()->click();
    // The banner had to be dismissed first, or the message about the Trash would still be there at
    // the last check.
    opens = true;
    actions.openFolder(folder);
    ASSERT_TRUE(QTest::qWaitFor([&] { return asked.size() == 5; }, 10000));
    // Lets a late failure message appear, so that finding no banner means something.
    QApplication::processEvents();
    EXPECT_FALSE(view.bannerShown());
}

TEST_F(CleanViewTest, AScanKeepsRunningWhileAnotherToolIsShownAndShowsAgainOnReturn)
{
    // 200 MiB is above the tool's 100 MB limit, so the scan ends with a list and not with the
    // empty state.
    file(h.path() + "/media/movie.mkv", 200 * 1048576);
    CleanView view(*stores, actions());
    stores->section.setMode(Mode::large);
    stores->large.scan();
    EXPECT_EQ(qobject_cast<FileToolPane *>(view.pane())->state(), FileToolPane::State::scanning);
    stores->section.setMode(Mode::duplicates);
    // The prompt belongs to this tool's own state, while the section still reports the other tool
    // as busy.
    EXPECT_EQ(qobject_cast<FileToolPane *>(view.pane())->state(), FileToolPane::State::prompt);
    EXPECT_EQ(stores->section.busy(), Mode::large);
    stores->section.setMode(Mode::large);
    // This pane is shown after the scan began, so it has to take its state from the store and not
    // from a start signal it saw.
    EXPECT_EQ(qobject_cast<FileToolPane *>(view.pane())->state(), FileToolPane::State::scanning);
    settle();
    EXPECT_EQ(qobject_cast<FileToolPane *>(view.pane())->state(), FileToolPane::State::list);
}

// A coloured button that cannot be pressed does not look like one that can.
TEST_F(CleanViewTest, DisabledProminentButtonsLookDisabled)
{
    QWidget parent;
    QPushButton *scan = CleanWidgets::scanButton(stores->large, &parent);
    // The button is never shown or laid out, so it is given its size by hand before being drawn
    // into an image.
    scan->resize(scan->sizeHint());
    const QImage enabled = scan->grab().toImage();
    scan->setEnabled(false);
    const QImage disabled = scan->grab().toImage();
    EXPECT_NE(enabled, disabled);
    // The fill goes with the enabled state.
    const QPoint middle(scan->width() / 2, 3);
    EXPECT_NE(enabled.pixelColor(middle), disabled.pixelColor(middle));
}

// The chosen tool stands out from the others in either appearance: the
// fill behind it differs from theirs clearly (a contrast of at least 2:1),
// not by a shade, and the others' titles can be read. So it stays when the
// appearance changes while the page is open.
TEST_F(CleanViewTest, TheChosenToolIsMarkedInBothAppearances)
{
    auto *app = qobject_cast<QApplication *>(QCoreApplication::instance());
    ASSERT_NE(app, nullptr);
    // The palette belongs to the whole application and would carry over into later tests, so it is
    // kept here and put back on the last line.
    const QPalette saved = QApplication::palette();
    // Relative luminance as WCAG defines it, from 0 for black to 1 for white. Each channel is made
    // linear before the weighted sum.
    const auto luminance = [](const QColor &c) {
        const auto channel = [](double v) { return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
        return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
    };
    // Symmetric, and never below 1. Black on white gives (1 + 0.05) / (0 + 0.05) = 21, and two
    // equal colours give 1.
    const auto contrast = [&](const QColor &x, const QColor &y) {
        const double a = luminance(x), b = luminance(y);
        return (std::max(a, b) + 0.05) / (std::min(a, b) + 0.05);
    };
    for (bool builtDark : {true, false}) {
        Theme::applyPalette(*app, builtDark);
        CleanView view(*stores, actions());
        view.resize(1000, 700);
        view.show();
        QCoreApplication::processEvents();
        // The first pass looks at the page in the scheme it was built in, the second after a
        // switch while it is open. With the outer loop that makes four cases, each named in the
        // trace.
        for (bool dark : {builtDark, !builtDark}) {
            SCOPED_TRACE(std::string(builtDark ? "built dark, " : "built light, ") + (dark ? "dark" : "light"));
            Theme::applyPalette(*app, dark);
            QCoreApplication::processEvents();
            QAbstractButton *chosen = view.segment(Mode::caches);
            QAbstractButton *other = view.segment(Mode::large);
            ASSERT_TRUE(chosen->isChecked());
            // Grabbed through the page and not from the button, so that whatever is painted behind
            // the button is in the picture.
            const QImage otherImage = view.grab(other->geometry()).toImage();
            // Beside the title, inside the border: the fill alone.
            const auto fill = [&](const QImage &image) {
                return image.pixelColor(image.width() - 5, image.height() / 2);
            };
            const QColor otherFill = fill(otherImage);
            EXPECT_GE(contrast(fill(view.grab(chosen->geometry()).toImage()), otherFill), 2.0);
            // The title's strongest pixel against the fill.
            double title = 1.0;
            for (int y = 0; y < otherImage.height(); ++y)
                for (int x = 0; x < otherImage.width(); ++x)
                    title = std::max(title, contrast(otherImage.pixelColor(x, y), otherFill));
            // 4.5 is the WCAG minimum for normal text. Smoothed edges of letters have less
            // contrast than their strokes, so the strongest pixel stands for the title's colour.
            EXPECT_GE(title, 4.5);
        }
    }
    QApplication::setPalette(saved);
}
