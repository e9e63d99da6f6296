/*
 * Checks that a port's id is built from pid and port alone, while equality and hashing also see
 * the two flags.
 */
#include "Core/ListeningPort.h"

#include <QSet>
#include <gtest/gtest.h>

using Core::ListeningPort;

TEST(ListeningPort, IdIsPidColonPort)
{
    EXPECT_EQ(ListeningPort({3000, 4321, false, false}).id(), "4321:3000");
    EXPECT_EQ(ListeningPort({65535, -1, true, true}).id(), "-1:65535");
}

TEST(ListeningPort, AddressFlagsShareTheIdButNotEquality)
{
    const ListeningPort v4{5173, 77, true, false};
    const ListeningPort v6{5173, 77, true, true};
    EXPECT_EQ(v4.id(), v6.id());
    EXPECT_NE(v4, v6);
    EXPECT_NE(v4, (ListeningPort{5173, 77, false, false}));
    // The repeated v4 collapses, so three entries leave two.
    EXPECT_EQ(QSet<ListeningPort>({v4, v6, v4}).size(), 2);
}
