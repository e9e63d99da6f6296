/*
 * Pins down how a memory reading is worked out from meminfo, PSI and zram. Some tests run
 * MemInfo::read over fixture folders; others hand text or numbers straight to parse, pressureLevel
 * and parsePsi, so that a boundary can be hit exactly. Readings are in bytes while meminfo counts
 * in kB, hence the kB factor. The last test reads the running machine, where only relations
 * between figures can be checked.
 */
#include "Platform/proc/MemInfo.h"

#include "common/Table.h"

#include <gtest/gtest.h>

namespace MemInfo = Platform::MemInfo;

namespace {
const QString fixtures = QStringLiteral(FERROWICK_FIXTURES);
constexpr quint64 kB = 1024;
} // namespace

TEST(MemInfo, ComputesCountersFromMeminfoPsiAndZram)
{
    const auto r = MemInfo::read(fixtures + "/proc-memory-psi", fixtures + "/sys-zram");
    MemInfo::Reading expected;
    expected.ok = true;
    expected.total = 16000000 * kB;
    // internal and compressor are filled in before wired, which subtracts both.
    expected.internal = (6000000 + 200000) * kB; // AnonPages + Shmem
    expected.purgeable = 0;
    // Zswap is scaled from kB, while the zram sizes are bytes already: 1024000 + 500000 = 1524000.
    expected.compressor = 1000 * kB + 300000 + 200000; // Zswap + compr_data_size of zram0 and zram1
    // The rest of MemTotal − MemAvailable.
    expected.wired = (16000000 - 8000000) * kB - expected.internal - expected.compressor;
    expected.external = (2000000 + 1500000) * kB; // Active(file) + Inactive(file)
    expected.free = 1000000 * kB;
    expected.swapUsed = 1000000 * kB;
    expected.pressure = 2; // some avg10 12.5, half the memory available
    // These two are compared on their own first because a failure then prints the numbers; the
    // comparison of the whole reading only says that it was false.
    EXPECT_EQ(r.compressor, expected.compressor);
    EXPECT_EQ(r.pressure, expected.pressure);
    EXPECT_TRUE(r == expected);
}

TEST(MemInfo, WithoutPsiOrZramAvailableMemoryDecides)
{
    const auto r = MemInfo::read(fixtures + "/proc-memory-nopsi", fixtures + "/no-such-sys");
    EXPECT_TRUE(r.ok);
    EXPECT_EQ(r.compressor, 1000 * kB); // Zswap alone
    EXPECT_EQ(r.pressure, 4);           // 700000 of 16000000 kB available: under 5 %
}

// Wired is the part of MemTotal − MemAvailable that neither apps nor
// compression hold, but never less than the kernel memory meminfo names.
TEST(MemInfo, WiredIsTheRestOfUsedButNoLessThanTheNamedKernelMemory)
{
    struct Row {
        const char *name;
        const char *available; // a MemAvailable line, or none
        quint64 wired;         // kB
    };
    // 1000 kB in all: AnonPages + Shmem 500, Zswap 50, named kernel 60.
    const QByteArray counters = "MemTotal: 1000 kB\nAnonPages: 450 kB\nShmem: 50 kB\nZswap: 50 kB\n"
                                "SUnreclaim: 30 kB\nKernelStack: 10 kB\nPageTables: 15 kB\nSecPageTables: 5 kB\n";
    // With 200 kB available, 800 are used, and 800 − 500 − 50 leaves 250. With 420 the rest is 580
    // − 550 = 30, so the named 60 stands. With 700 or 2000 the subtraction would fall below zero,
    // which must end at 60 as well instead of wrapping round.
    TestTable::forEach<Row>(
        {
            {"the rest of used", "MemAvailable: 200 kB\n", 800 - 500 - 50},
            {"rest exactly the named memory", "MemAvailable: 390 kB\n", 60},
            {"rest below the named memory", "MemAvailable: 420 kB\n", 60},
            {"apps beyond used", "MemAvailable: 700 kB\n", 60},
            {"nothing available", "MemAvailable: 0 kB\n", 1000 - 500 - 50},
            {"more available than there is", "MemAvailable: 2000 kB\n", 60},
            {"no MemAvailable (before Linux 3.14)", "", 60},
        },
        [&](const Row &row) {
            const auto r = MemInfo::parse(counters + row.available, std::nullopt, 0);
            ASSERT_TRUE(r.ok);
            EXPECT_EQ(r.wired, row.wired * kB);
        });
}

TEST(MemInfo, UnreadableMeminfoFails)
{
    // The zram folder exists here, yet none of its figures may appear: a failed reading equals the
    // default one in full.
    EXPECT_TRUE(MemInfo::read(fixtures + "/no-such-proc", fixtures + "/sys-zram") == MemInfo::Reading{});
    // A file without MemTotal is no reading either, whatever else there is.
    EXPECT_TRUE(MemInfo::parse("MemFree: 10 kB\nZswap: 1 kB\n", MemInfo::Psi{50, 50}, 99) == MemInfo::Reading{});
    // The comparisons above mean failure only as long as a default Reading has ok false.
    EXPECT_FALSE(MemInfo::Reading{}.ok);
}

TEST(MemInfo, SwapFreeAboveTotalIsNoSwapInUse)
{
    const auto r = MemInfo::parse("MemTotal: 100 kB\nSwapTotal: 10 kB\nSwapFree: 20 kB\n", std::nullopt, 0);
    EXPECT_TRUE(r.ok);
    // 10 − 20 must come out as 0, not as a negative or wrapped figure.
    EXPECT_EQ(r.swapUsed, 0u);
    EXPECT_EQ(r.pressure, 1); // neither PSI nor MemAvailable
}

TEST(MemInfo, PressureLevels)
{
    struct Row {
        const char *name;
        std::optional<quint64> available; // of a total of 1000
        std::optional<MemInfo::Psi> psi;
        qint32 expected;
    };
    // Stalls and scarce memory can each raise the level alone. The stall limits include their own
    // value (10 counts, 9.99 does not), while the memory limits exclude it: 49 of 1000 is under 5
    // % and gives 4, exactly 50 gives 2. An unknown input has no say, and with both unknown the
    // level is 1.
    TestTable::forEach<Row>(
        {
            {"calm", 500, MemInfo::Psi{0, 0}, 1},
            {"full stalls at 10", 500, MemInfo::Psi{0, 10}, 4},
            {"full stalls just under 10", 500, MemInfo::Psi{0, 9.99}, 1},
            {"some stalls at 10", 500, MemInfo::Psi{10, 0}, 2},
            {"under 5 % available", 49, MemInfo::Psi{0, 0}, 4},
            {"exactly 5 % available", 50, MemInfo::Psi{0, 0}, 2},
            {"under 15 % available", 149, MemInfo::Psi{0, 0}, 2},
            {"exactly 15 % available", 150, MemInfo::Psi{0, 0}, 1},
            {"no PSI, little available", 40, std::nullopt, 4},
            {"no PSI, plenty available", 900, std::nullopt, 1},
            {"PSI only", std::nullopt, MemInfo::Psi{20, 0}, 2},
            {"nothing known", std::nullopt, std::nullopt, 1},
        },
        [](const Row &row) { EXPECT_EQ(MemInfo::pressureLevel(1000, row.available, row.psi), row.expected); });
}

TEST(MemInfo, ParsesPsi)
{
    const auto psi = MemInfo::parsePsi("some avg10=12.50 avg60=4.00 avg300=1.00 total=1\n"
                                       "full avg10=1.25 avg60=0.50 avg300=0.10 total=2\n");
    ASSERT_TRUE(psi.has_value());
    EXPECT_DOUBLE_EQ(psi->some, 12.5);
    EXPECT_DOUBLE_EQ(psi->full, 1.25);
    EXPECT_FALSE(MemInfo::parsePsi("").has_value());
    // One unreadable avg10 discards the whole result, even though the full line has a good number.
    EXPECT_FALSE(MemInfo::parsePsi("some avg10=x avg60=0\nfull avg10=1\n").has_value());
}

TEST(MemInfoLive, ReadsThisMachine)
{
    const auto r = MemInfo::read();
    ASSERT_TRUE(r.ok);
    EXPECT_GT(r.total, 0u);
    EXPECT_LE(r.free, r.total);
    EXPECT_TRUE(r.pressure == 1 || r.pressure == 2 || r.pressure == 4);
}
