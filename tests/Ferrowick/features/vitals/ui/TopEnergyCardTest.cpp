/*
 * Checks which groups the energy card shows, in what order and at what scale, and what it says
 * when there is none. One test calls the static helpers on hand-made groups. The other drives a
 * real card through setGroups, first without and then with a group that draws power, so it also
 * covers the way out of the empty state.
 */
#include "Ferrowick/features/vitals/ui/TopEnergyCard.h"

#include <QLabel>
#include <gtest/gtest.h>

namespace {
Core::AppGroup drawing(const QString &name, double energy)
{
    Core::AppGroup g;
    g.key = name;
    g.name = name;
    g.energyPerSecond = energy;
    return g;
}

QStringList names(const QList<Core::AppGroup> &groups)
{
    QStringList out;
    for (const auto &g : groups)
        out << g.name;
    return out;
}
} // namespace

TEST(TopEnergyCard, KeepsDrawingGroupsHighestFirstUpToTheLimit)
{
    const QList<Core::AppGroup> groups{drawing("idle", 0), drawing("a", 5), drawing("b", 9), drawing("c", 5),
                                       drawing("d", 0.5)};
    EXPECT_EQ(names(TopEnergyCard::rows(groups, 3)), (QStringList{"b", "a", "c"})); // ties keep their order
    // The limit leaves room for all five, yet idle stays out because it draws nothing.
    EXPECT_EQ(names(TopEnergyCard::rows(groups, 10)), (QStringList{"b", "a", "c", "d"}));
    EXPECT_TRUE(TopEnergyCard::rows(groups, 0).isEmpty());
    // The scale is the highest energy among the rows, but at least 1: 9 gives 9, while 0.5 or no
    // rows give 1.
    EXPECT_EQ(TopEnergyCard::scale(TopEnergyCard::rows(groups, 3)), 9.0);
    EXPECT_EQ(TopEnergyCard::scale({drawing("small", 0.5)}), 1.0);
    EXPECT_EQ(TopEnergyCard::scale({}), 1.0);
    EXPECT_EQ(TopEnergyCard::cpuText(12.6), "13% CPU");
    EXPECT_EQ(TopEnergyCard::cpuText(12.5), "12% CPU"); // ties to the even digit
    EXPECT_EQ(TopEnergyCard::cpuText(13.5), "14% CPU");
}

// Linux measures no energy per process: the card says so instead of
// claiming that nothing uses much power.
TEST(TopEnergyCard, SaysEnergyIsNotMeasuredWhenNothingDrawsPower)
{
    QList<Core::AppGroup> groups{drawing("idle", 0)};
    TopEnergyCard card(3);
    card.setGroups(groups);
    EXPECT_TRUE(card.shownRows().isEmpty());
    bool said = false;
    for (const QLabel *label : card.findChildren<QLabel *>())
        said = said || label->text() == "Energy use is not measured on Linux.";
    EXPECT_TRUE(said);
    EXPECT_EQ(TopEnergyCard::emptyText(true), "Nothing is using much power.");

    groups << drawing("busy", 3);
    card.setGroups(groups);
    EXPECT_EQ(names(card.shownRows()), QStringList{"busy"});
}
