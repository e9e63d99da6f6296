/*
 * Feeds timed samples to a condition that fires once after staying active long enough, and fires
 * again only after a long enough clear spell.
 */
#include "Core/SustainedCondition.h"
#include "common/Table.h"

using namespace Core;

TEST(SustainedCondition, FiresOnceAndRearmsAfterAClearSpell)
{
    struct Step {
        bool active;
        double now;
        bool fires;
    };
    // Active for 60 fires; clear for 300 re-arms. The steps share this object, so their order and
    // rising times matter.
    SustainedCondition condition(60, 300);
    TestTable::forEach<Step>(
        {
            {true, 0, false},
            {true, 30, false},
            {true, 60, true},
            {true, 90, false},   // still the same run
            {false, 100, false}, // clear spell begins
            {true, 200, false},  // too soon: not re-armed
            {false, 210, false}, // clear from 210 ...
            {false, 509, false},
            {false, 510, false}, // ... re-armed at 510
            {true, 520, false},
            {true, 579, false},
            {true, 580, true},
        },
        [&condition](const Step &s) { EXPECT_EQ(condition.update(s.active, s.now), s.fires) << "at " << s.now; });
}

TEST(SustainedCondition, ClearSampleRestartsTheCountBeforeFiring)
{
    SustainedCondition condition(60, 300);
    EXPECT_FALSE(condition.update(true, 0));
    EXPECT_FALSE(condition.update(false, 50));
    // One clear sample before firing forgets the start of the run.
    EXPECT_FALSE(condition.since.has_value());
    EXPECT_FALSE(condition.update(true, 55));
    EXPECT_FALSE(condition.update(true, 110));
    // The new run began at 55, so 110 is only 55 in, and 115 reaches 60.
    EXPECT_TRUE(condition.update(true, 115));
}

TEST(SustainedCondition, ZeroDurationFiresOnTheFirstActiveUpdate)
{
    SustainedCondition condition(0, 10);
    EXPECT_FALSE(condition.update(false, 0));
    EXPECT_TRUE(condition.update(true, 1));
    // Still the same run, so even a zero duration fires only once.
    EXPECT_FALSE(condition.update(true, 2));
}
