#include "Ferrowick/ui/MemoryRing.h"

#include <gtest/gtest.h>

TEST(MemoryRing, ShareIsTheIntegerPartAndEmptyWithoutATotal)
{
    constexpr quint64 GiB = 1024ull * 1024 * 1024;
    Core::MemoryStats none;
    EXPECT_EQ(MemoryRing::fraction(none), 0.0);
    EXPECT_EQ(MemoryRing::percentage(none), 0);

    Core::MemoryStats half;
    half.total = 16 * GiB;
    half.used = 79 * GiB / 10; // 49.375 %
    half.pressure = Core::PressureLevel::warning;
    EXPECT_EQ(MemoryRing::percentage(half), 49);
    EXPECT_EQ(MemoryRing::accessibleText(half), "Memory 49 percent used, pressure Warning");

    MemoryRing ring;
    ring.setStats(half);
    EXPECT_EQ(ring.accessibleName(), "Memory 49 percent used, pressure Warning");
}
