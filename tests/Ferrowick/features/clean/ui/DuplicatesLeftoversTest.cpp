/*
 * Runs the duplicates and leftovers panes against real files and compares their rows, ticks,
 * summaries and states. Each pane is built on its store and the shared section store; a scan is
 * started on the store or from the prompt's button, and the pane follows. Only one scan runs at a
 * time across the tools, so a test that needs both results lets the first finish before it starts
 * the second.
 */
#include "Ferrowick/features/clean/ui/FileToolPane.h"

#include "CleanPaneFixture.h"
#include "Ferrowick/features/clean/ui/CleanWidgets.h"
#include "Ferrowick/features/clean/ui/FileActionBar.h"
#include "Ferrowick/features/clean/ui/FileRow.h"
#include "Ferrowick/ui/ContentUnavailableView.h"
#include "Platform/support/FileTrees.h"

#include <QLabel>
#include <QPushButton>

#include <gtest/gtest.h>

using Mode = CleanSection::Mode;
using State = FileToolPane::State;
using namespace FileTrees;

namespace {

constexpr qint64 MiB = 1048576;

// Writes the rows as text so that a whole list can be compared at once: a header gets "# " in
// front, a file shows its last path part, and " +" follows when it is ticked.
QStringList rowsOf(const FileToolPane &pane)
{
    QStringList out;
    // One string is added per row, so the length of the output is also the index of the row at
    // hand. Skipping a row here would read the tick of the wrong one.
    for (const auto &r : pane.model()->rows()) {
        if (r.isHeader())
            out << QStringLiteral("# ") + r.headerText();
        else
            out << r.file.path.section(u'/', -1) +
                       (pane.model()->data(pane.model()->index(int(out.size())), Qt::CheckStateRole).toInt() ==
                                Qt::Checked
                            ? QStringLiteral(" +")
                            : QString());
    }
    return out;
}

} // namespace

class DuplicatesLeftoversTest : public CleanPaneFixture {
protected:
    // Three copies each of two contents, the "1" copies oldest.
    void twoSetsOfThree()
    {
        for (int i = 1; i <= 3; ++i) {
            const QString a = h.path() + QStringLiteral("/docs/a%1.bin").arg(i);
            const QString b = h.path() + QStringLiteral("/docs/b%1.bin").arg(i);
            // Length and seed together decide the content, so the a files match one another and
            // never the b files. Both sizes are above the 1 MB the tool starts from.
            file(a, 3 * MiB, "alpha");
            file(b, 2 * MiB, "beta");
            modified(a, 1600000000 + i * 1000);
            modified(b, 1600000000 + i * 1000);
        }
    }
};

TEST_F(DuplicatesLeftoversTest, DuplicateSetsShowInSectionsWithEveryCopyButTheOldestTicked)
{
    twoSetsOfThree();
    DuplicatesPane pane(stores->duplicates, stores->section, actions());
    stores->duplicates.scan();
    EXPECT_EQ(pane.state(), State::scanning);
    settle();
    ASSERT_EQ(pane.state(), State::list);
    EXPECT_EQ(rowsOf(pane),
              (QStringList{"# 3 copies · 3 MB each · 6 MB reclaimable", "a1.bin", "a2.bin +", "a3.bin +",
                           "# 3 copies · 2 MB each · 4 MB reclaimable", "b1.bin", "b2.bin +", "b3.bin +"}));
    EXPECT_EQ(
        pane.findChild<QLabel *>("explanation")->text(),
        "The oldest copy in each set is kept. Everything else is pre-selected; untick anything you want to keep.");
    // Two ticked copies in each set: 2 × 3 MB + 2 × 2 MB = 10 MB, the sum of what the two headers
    // call reclaimable.
    EXPECT_EQ(pane.bar()->summary(), "4 selected · 10 MB");

    // Moving two copies of a set takes the set away; one copy keeps it.
    stores->duplicates.setSelectedFiles(
        {h.path() + "/docs/a2.bin", h.path() + "/docs/a3.bin", h.path() + "/docs/b3.bin"});
    pane.bar()->trashButton()->click();
    ASSERT_EQ(questions.size(), 1);
    // The selection was replaced and not added to, so b2 is no longer ticked: 3 + 3 + 2 = 8 MB.
    EXPECT_EQ(questions[0].title, "Move 3 items (8 MB) to the Trash?");
    settle();
    // Only a1 is left of the first set, which is then no duplicate. b1 and b2 remain, with one
    // copy of 2 MB to reclaim, and b2 stays unticked.
    EXPECT_EQ(rowsOf(pane), (QStringList{"# 2 copies · 2 MB each · 2 MB reclaimable", "b1.bin", "b2.bin"}));
    EXPECT_EQ(pane.bar()->summary(), "Nothing selected");
}

TEST_F(DuplicatesLeftoversTest, EmptyResultsSayNothingWasFound)
{
    DuplicatesPane dup(stores->duplicates, stores->section, actions());
    LeftoversPane left(stores->leftovers, stores->section, actions());
    stores->duplicates.scan();
    // Finishes the first scan before the next starts, as a scan in another tool would replace it.
    settle();
    stores->leftovers.scan();
    settle();
    EXPECT_EQ(dup.state(), State::empty);
    EXPECT_EQ(dup.emptyView()->title(), "No duplicates over 1 MB");
    EXPECT_EQ(left.state(), State::empty);
    EXPECT_EQ(left.emptyView()->title(), "No leftovers found");
    EXPECT_EQ(dup.bar()->summary(), "Nothing selected");
    EXPECT_EQ(left.bar()->summary(), "Nothing selected");
}

TEST_F(DuplicatesLeftoversTest, LeftoversListWithoutDatesAndAScanElsewhereReplacesTheirs)
{
    file(h.places.paths.dataHome + "/org.gone.Notes/notes.db", 4000, "n");
    LeftoversPane left(stores->leftovers, stores->section, actions());
    DuplicatesPane dup(stores->duplicates, stores->section, actions());
    stores->leftovers.scan();
    EXPECT_EQ(left.state(), State::scanning);
    EXPECT_EQ(dup.state(), State::prompt);

    // The other tool's Scan replaces the running scan: back to the prompt.
    dup.prompt()->findChild<QPushButton *>("scan")->click();
    // Checked before settling: the replaced tool must go back to its prompt at once, not when the
    // new scan ends.
    EXPECT_EQ(left.state(), State::prompt);
    // Lets the duplicates scan end, so the leftovers scan below starts with nothing else running.
    settle();

    stores->leftovers.scan();
    settle();
    ASSERT_EQ(left.state(), State::list);
    ASSERT_EQ(left.model()->rowCount(), 1);
    // The file lies inside the folder, but the row is the application's folder as a whole.
    EXPECT_EQ(left.model()->rows()[0].file.path, h.places.paths.dataHome + "/org.gone.Notes");
    // The row carries a date that formats to nothing, which is how this list goes without dates.
    EXPECT_TRUE(FileRow::dateText(left.model()->rows()[0].file.modified).isEmpty());
    EXPECT_TRUE(left.findChild<QLabel *>("explanation")->text().startsWith("Support files in ~/.config"));
}
