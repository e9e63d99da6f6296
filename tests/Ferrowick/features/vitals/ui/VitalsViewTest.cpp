#include "Ferrowick/features/vitals/ui/VitalsView.h"
#include "common/Table.h"

#include <gtest/gtest.h>

TEST(VitalsView, PercentStringRoundsHalvesAwayFromZero)
{
    struct Row {
        double fraction;
        QString text;
    };
    TestTable::forEach<Row>({{0.423, "42%"}, {0.125, "13%"}, {0.994, "99%"}, {0, "0%"}, {1, "100%"}, {0.005, "1%"}},
                            [](const Row &r) { EXPECT_EQ(percentString(r.fraction), r.text); });
}
