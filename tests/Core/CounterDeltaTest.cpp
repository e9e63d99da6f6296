/*
 * Checks the arithmetic that turns counter readings into usage figures: a 32-bit difference that
 * survives wrapping, a 64-bit difference that treats a drop as a reset, and the busy share of
 * processor time.
 */
#include "Core/CounterDelta.h"
#include "common/Table.h"

using namespace Core;

TEST(CounterDelta, WrapSafe32)
{
    struct Row {
        quint32 previous, current;
        quint64 expected;
    };
    // From 4294967290 to 5 the counter takes 6 steps to reach 2^32 and 5 more after it, giving 11.
    // A drop from 1 to 0 therefore counts as almost a full turn.
    TestTable::forEach<Row>(
        {{4294967290u, 5, 11}, {10, 10, 0}, {4294967295u, 0, 1}, {5, 4294967295u, 4294967290u}, {1, 0, 4294967295u}},
        [](const Row &r) { EXPECT_EQ(CounterDelta::wrapSafe32(r.previous, r.current), r.expected); });
}

TEST(CounterDelta, Reset64NeverWraps)
{
    // A reading below the previous one yields 0, not a huge unsigned difference.
    EXPECT_EQ(CounterDelta::reset64(100, 40), 0u);
    EXPECT_EQ(CounterDelta::reset64(40, 100), 60u);
    EXPECT_EQ(CounterDelta::reset64(0, UINT64_MAX), UINT64_MAX);
    EXPECT_EQ(CounterDelta::reset64(UINT64_MAX, 0), 0u);
}

TEST(CounterDelta, BusyFraction)
{
    struct Row {
        quint64 user, system, idle, nice;
        double expected;
    };
    // Busy time over total time: 1 user, 1 system and 2 idle give 2/4 = 0.5. A total of zero gives
    // 0.0 instead of dividing by zero.
    TestTable::forEach<Row>({{0, 0, 0, 0, 0.0},
                             {1, 1, 2, 0, 0.5},
                             {0, 0, 0, 3, 1.0}, // nice time is busy
                             {0, 0, 7, 0, 0.0},
                             {1, 0, 3, 0, 0.25},
                             {UINT64_MAX, UINT64_MAX, 0, UINT64_MAX, 1.0}, // sums must not wrap
                             {UINT64_MAX, 0, UINT64_MAX, 0, 0.5}},
                            [](const Row &r) {
                                EXPECT_DOUBLE_EQ(CounterDelta::busyFraction(r.user, r.system, r.idle, r.nice),
                                                 r.expected);
                            });
}
