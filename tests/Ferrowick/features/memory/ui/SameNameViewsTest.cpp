// Two apps of one name that the grouping keeps apart (two compilers of one
// name from different folders) are told apart wherever they are shown or
// offered to quit.

#include "Core/ProcessGrouper.h"
#include "Ferrowick/features/memory/ui/AppGroupGrid.h"
#include "Ferrowick/features/memory/ui/HeaviestAppsCard.h"
#include "Ferrowick/features/memory/ui/MemoryFeature.h"
#include "Ferrowick/features/memory/ui/MemoryView.h"
#include "Ferrowick/model/MemoryHistory.h"
#include "Ferrowick/ui/ElidedLabel.h"
#include "PassBuilders.h"
#include "SharedModel.h"

#include <QAccessible>
#include <QApplication>
#include <QPushButton>
#include <gtest/gtest.h>

namespace {

constexpr quint64 GiB = 1024ull * 1024 * 1024;

// The samples share a name and have ppid 1, so neither is the other's child; the folder in the
// path is what sets two of them apart as programs.
Core::ProcessSample compiler(qint32 pid, const QString &folder, quint64 footprint)
{
    Core::ProcessSample s;
    s.pid = pid;
    s.ppid = 1;
    s.name = QStringLiteral("cc1plus");
    s.path = folder + QStringLiteral("/cc1plus");
    s.footprint = footprint;
    s.startTime = Core::Date::now();
    return s;
}

using SameNameViews = SharedModelTest;

} // namespace

TEST_F(SameNameViews, EveryViewTellsTwoAppsOfOneNameApart)
{
    Machine s;
    s.memory.total = 16 * GiB;
    s.memory.used = 8 * GiB;
    s.groups = Core::ProcessGrouper::group({compiler(700, "/usr/lib/gcc/x86_64-linux-gnu/12", 2 * GiB),
                                            compiler(701, "/usr/lib/gcc/x86_64-linux-gnu/13", GiB)},
                                           {}, {}, {});
    // With fewer groups the checks below would have no namesakes to tell apart, so the test stops
    // here.
    ASSERT_EQ(s.groups.size(), 2);
    setMachine(model().passes(), s);
    // The label adds the last part of the folder, shortened by an ellipsis:
    // /usr/lib/gcc/x86_64-linux-gnu/12 gives "…/12".
    const QString twelve = QString::fromUtf8("cc1plus (\u2026/12)");
    const QString thirteen = QString::fromUtf8("cc1plus (\u2026/13)");

    QStringList commands;
    for (const PaletteCommand &c : MemoryFeature::heavyAppCommands(model()))
        commands << c.title;
    // Order counts: the 2 GiB group comes before the 1 GiB one, and each has its gentle quit
    // before the forced one.
    EXPECT_EQ(commands,
              QStringList({"Quit " + twelve, "Force Quit " + twelve, "Quit " + thirteen, "Force Quit " + thirteen}));

    QStringList tray;
    for (const TrayEntry &e : MemoryFeature::heaviestTraySection(model()))
        if (e.kind == TrayEntry::Kind::action)
            tray << e.title;
    // Sizes count in steps of 1024, so 2 * GiB, 2147483648 bytes, reads "2 GB".
    EXPECT_EQ(tray, QStringList({"Quit " + twelve + " (2 GB)", "Quit " + thirteen + " (1 GB)"}));

    // The callback is empty because only the row labels are read here.
    HeaviestAppsCard heaviest(model().workspace(), [] {});
    heaviest.setGroups(s.groups);
    QStringList rows;
    for (const ElidedLabel *name : heaviest.findChildren<ElidedLabel *>("name"))
        rows << name->text();
    EXPECT_EQ(rows, QStringList({twelve, thirteen}));

    // The Memory page's cards, as read aloud, and their quit buttons.
    MemoryView page(model().workspace(), model().get<MemoryHistory>(), MemoryView::Actions{});
    MemoryFeature::showPasses(page, model().passes());
    page.resize(1000, 800);
    page.show();
    // Pending show and layout events are handled before the cards are looked up.
    QApplication::processEvents();
    QStringList cards;
    for (const Core::AppGroup &g : s.groups) {
        // Cards are looked up by group key, since the name is the same for both and could not pick
        // one.
        AppGroupCard *card = page.grid()->card(g.key);
        ASSERT_NE(card, nullptr);
        cards << QAccessible::queryAccessibleInterface(card)->text(QAccessible::Name)
              << card->quitButton()->accessibleName();
    }
    EXPECT_EQ(cards, QStringList({twelve, "Quit " + twelve, thirteen, "Quit " + thirteen}));
}
