/*
 * Checks the conversions between PressureLevel and plain integers, and the order of the levels.
 * Two conversions from a number are held apart: the strict one returns nothing for a number it
 * does not know, and the sysctl one maps every input to some level.
 */
#include "Core/PressureLevel.h"
#include "common/Table.h"

#include <QList>

#include <algorithm>

using namespace Core;

// Raw values are 1, 2 and 4 while the enum positions run 0, 1, 2, so a cast cannot replace
// rawValue: critical is 4 raw but 2 by position.
TEST(PressureLevel, RawValuesAreTheKernelsNumbers)
{
    struct Row {
        PressureLevel level;
        int raw;
        const char *label;
    };
    TestTable::forEach<Row>({{PressureLevel::normal, 1, "Normal"},
                             {PressureLevel::warning, 2, "Warning"},
                             {PressureLevel::critical, 4, "Critical"}},
                            [](const Row &r) {
                                EXPECT_EQ(rawValue(r.level), r.raw);
                                EXPECT_EQ(label(r.level), r.label);
                                EXPECT_EQ(pressureLevelFromRawValue(r.raw), r.level);
                            });
    // Positions, as the widget stores them, are the case order.
    EXPECT_EQ(static_cast<int>(PressureLevel::critical), 2);
    EXPECT_EQ(allPressureLevels.size(), 3u);
}

TEST(PressureLevel, RawValueOtherThanOneTwoFourNamesNothing)
{
    // 3 is rejected here although it lies between two valid values; the sysctl conversion below
    // turns it into warning.
    for (qint64 raw : {qint64(0), qint64(3), qint64(5), qint64(-1), qint64(1) << 40})
        EXPECT_EQ(pressureLevelFromRawValue(raw), std::nullopt) << raw;
}

// Values are sorted by threshold: below 2 is normal, 2 and 3 are warning, 4 and above is critical,
// which covers negatives and both ends of the 32-bit range.
TEST(PressureLevel, SysctlValueNeverFails)
{
    struct Row {
        qint32 value;
        PressureLevel expected;
    };
    TestTable::forEach<Row>({{1, PressureLevel::normal},
                             {2, PressureLevel::warning},
                             {3, PressureLevel::warning},
                             {4, PressureLevel::critical},
                             {5, PressureLevel::critical},
                             {0, PressureLevel::normal},
                             {-7, PressureLevel::normal},
                             {INT32_MIN, PressureLevel::normal},
                             {INT32_MAX, PressureLevel::critical}},
                            [](const Row &r) { EXPECT_EQ(pressureLevelFromSysctlValue(r.value), r.expected); });
}

TEST(PressureLevel, OrderedBySeverity)
{
    EXPECT_LT(PressureLevel::warning, PressureLevel::critical);
    EXPECT_LT(PressureLevel::normal, PressureLevel::warning);
    // Critical stands in the middle, so taking the first or last element would not pass for
    // finding the maximum.
    const QList<PressureLevel> levels{PressureLevel::warning, PressureLevel::critical, PressureLevel::normal};
    EXPECT_EQ(*std::max_element(levels.begin(), levels.end()), PressureLevel::critical);
}
