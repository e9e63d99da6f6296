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

QStringList rowsOf(const FileToolPane &pane)
{
    QStringList out;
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

// Ticks or unticks the row of `name` as its check box does.
void tick(FileToolPane &pane, const QString &name, bool on)
{
    const auto &rows = pane.model()->rows();
    for (int i = 0; i < rows.size(); ++i) {
        if (!rows[i].isHeader() && rows[i].file.path.section(u'/', -1) == name) {
            pane.model()->setData(pane.model()->index(i), on ? Qt::Checked : Qt::Unchecked, Qt::CheckStateRole);
            return;
        }
    }
    ADD_FAILURE() << "no row " << qPrintable(name);
}

Core::FileEntry entry(const QString &path, quint64 size, qint64 modified)
{
    Core::FileEntry e;
    e.path = path;
    e.size = size;
    e.modified = Core::Date{double(modified)};
    return e;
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
    EXPECT_EQ(pane.bar()->summary(), "4 selected · 10 MB");

    // Moving two copies of a set takes the set away; one copy keeps it.
    stores->duplicates.setSelectedFiles(
        {h.path() + "/docs/a2.bin", h.path() + "/docs/a3.bin", h.path() + "/docs/b3.bin"});
    pane.bar()->trashButton()->click();
    ASSERT_EQ(questions.size(), 1);
    EXPECT_EQ(questions[0].title, "Move 3 items (8 MB) to the Trash?");
    settle();
    EXPECT_EQ(rowsOf(pane), (QStringList{"# 2 copies · 2 MB each · 2 MB reclaimable", "b1.bin", "b2.bin"}));
    EXPECT_EQ(pane.bar()->summary(), "Nothing selected");
}

TEST_F(DuplicatesLeftoversTest, EmptyResultsSayNothingWasFound)
{
    DuplicatesPane dup(stores->duplicates, stores->section, actions());
    LeftoversPane left(stores->leftovers, stores->section, actions());
    stores->duplicates.scan();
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
    EXPECT_EQ(left.state(), State::prompt);
    settle();

    stores->leftovers.scan();
    settle();
    ASSERT_EQ(left.state(), State::list);
    ASSERT_EQ(left.model()->rowCount(), 1);
    EXPECT_EQ(left.model()->rows()[0].file.path, h.places.paths.dataHome + "/org.gone.Notes");
    EXPECT_TRUE(FileRow::dateText(left.model()->rows()[0].file.modified).isEmpty());
    EXPECT_TRUE(left.findChild<QLabel *>("explanation")->text().startsWith("Support files in ~/.config"));
}

// One selection over the file lists: a path ticked or unticked in one list
// shows so in every list that holds it, and each bar counts only its own.
TEST_F(DuplicatesLeftoversTest, ATickShowsInEveryListThatHoldsThePath)
{
    const QString docs = h.path() + "/docs";
    DuplicatesPane dup(stores->duplicates, stores->section, actions());
    FileListPane large(
        stores->large, stores->section, actions(), [] { return QStringLiteral("Large"); }, QStringLiteral("None."));
    ScanFindings copies;
    copies.duplicates =
        QList<Core::DuplicateSet>{{"s",
                                   {entry(docs + "/a1.bin", 3 * MiB, 1000), entry(docs + "/a2.bin", 3 * MiB, 2000),
                                    entry(docs + "/a3.bin", 3 * MiB, 3000)}}};
    stores->duplicates.take(copies);
    ScanFindings big;
    big.files =
        QList<Core::FileEntry>{entry(h.path() + "/big.iso", 200 * MiB, 1000), entry(docs + "/a3.bin", 3 * MiB, 3000)};
    stores->large.take(big);
    settle();
    EXPECT_EQ(rowsOf(large), (QStringList{"# Large", "big.iso", "a3.bin +"}));

    tick(large, "a3.bin", false);
    tick(large, "big.iso", true);
    tick(dup, "a1.bin", true);
    EXPECT_EQ(rowsOf(dup),
              (QStringList{"# 3 copies · 3 MB each · 6 MB reclaimable", "a1.bin +", "a2.bin +", "a3.bin"}));
    EXPECT_EQ(rowsOf(large), (QStringList{"# Large", "big.iso +", "a3.bin"}));
    EXPECT_EQ(dup.bar()->summary(), "2 selected · 6 MB");
    EXPECT_EQ(large.bar()->summary(), "1 selected · 200 MB");
}
