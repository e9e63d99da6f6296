/*
 * Checks how raw page counters turn into the memory figures shown to a user. Each count is
 * multiplied by the page size, while total, swap and pressure are passed through as given. The
 * counters() helper fixes the page size, so expectations can be written as a number of pages; only
 * the overflow row builds its counters directly, to choose a huge page size.
 */
#include "Core/MemoryFormula.h"
#include "common/Table.h"

using namespace Core;

namespace {

constexpr quint64 page = 16384;

VMCounters counters(quint64 internal, quint64 purgeable, quint64 wired, quint64 compressor, quint64 external,
                    quint64 free = 0)
{
    return VMCounters{page, internal, purgeable, wired, compressor, external, free};
}

} // namespace

TEST(MemoryFormula, FiguresFromPageCounters)
{
    const MemoryStats s =
        MemoryFormula::stats(1'000'000'000'000, counters(1000, 100, 200, 50, 400, 9999), 4096, PressureLevel::warning);
    EXPECT_EQ(s.total, 1'000'000'000'000u);
    EXPECT_EQ(s.appMemory, 900 * page);
    EXPECT_EQ(s.wired, 200 * page);
    EXPECT_EQ(s.compressed, 50 * page);
    EXPECT_EQ(s.cachedFiles, 500 * page);
    // App memory is internal minus purgeable (1000 - 100), cached files are external plus
    // purgeable (400 + 100), and used is 900 + 200 + 50. The 9999 free pages enter none of them.
    EXPECT_EQ(s.used, 1150 * page);
    EXPECT_EQ(s.swapUsed, 4096u);
    EXPECT_EQ(s.pressure, PressureLevel::warning);
}

TEST(MemoryFormula, EdgeCases)
{
    struct Row {
        const char *name;
        quint64 total;
        VMCounters counters;
        quint64 appMemory, used, free;
    };
    // In the capped row 8 + 3 + 2 = 13 pages exceed the total of 10, so used stops at 10 and free
    // is 0, while app memory keeps its 8. In the last row 4 * (UINT64_MAX / 2) does not fit in 64
    // bits.
    TestTable::forEach<Row>(
        {
            {"purgeable above internal gives no app memory", 1 << 30, counters(10, 20, 1, 0, 0), 0, page,
             (1 << 30) - page},
            {"used is capped at total", 10 * page, counters(8, 0, 3, 2, 0), 8 * page, 10 * page, 0},
            {"free pages change nothing", 1 << 30, counters(8, 0, 3, 2, 0, 123456), 8 * page, 13 * page,
             (1 << 30) - 13 * page},
            {"overflowing counters saturate instead of wrapping", 1 << 30, VMCounters{UINT64_MAX / 2, 4, 0, 4, 0, 0, 0},
             UINT64_MAX, 1 << 30, 0},
        },
        [](const Row &r) {
            const MemoryStats s = MemoryFormula::stats(r.total, r.counters, 0, PressureLevel::normal);
            EXPECT_EQ(s.appMemory, r.appMemory);
            EXPECT_EQ(s.used, r.used);
            EXPECT_EQ(s.free(), r.free);
        });

    const auto a = MemoryFormula::stats(1 << 30, counters(8, 1, 3, 2, 5, 0), 0, PressureLevel::normal);
    const auto b = MemoryFormula::stats(1 << 30, counters(8, 1, 3, 2, 5, 777), 0, PressureLevel::normal);
    EXPECT_EQ(a, b);
}
