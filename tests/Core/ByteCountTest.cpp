/*
 * Pins the text byte counts are shown as, where rounding and the choice of unit are easy to change
 * by accident. Memory sizes and rates step by 1024, file sizes by 1000.
 */
#include "Core/ByteCount.h"
#include "common/Table.h"

using namespace Core;

TEST(ByteCount, MemoryStyleUsesPowersOf1024)
{
    struct Row {
        quint64 name;
        const char *expected;
    };
    // Zero reads "0 KB" though 1 reads in bytes. One byte over 50 MB is rounded away, and
    // 1610612736 is 1.5 * 1024 cubed.
    TestTable::forEach<Row>({{0, "0 KB"},
                             {1, "1 byte"},
                             {512, "512 bytes"},
                             {1024, "1 KB"},
                             {52428800, "50 MB"},
                             {52428801, "50 MB"},
                             {314572800, "300 MB"},
                             {1073741824, "1 GB"},
                             {1610612736, "1.5 GB"},
                             {1048575, "1 MB"}, // rounds up into the next unit
                             {17179869184ull, "16 GB"}},
                            [](const Row &r) { EXPECT_EQ(ByteCount::memory(r.name), r.expected); });
}

TEST(ByteCount, RatesStayBetweenKBAndGB)
{
    EXPECT_EQ(ByteCount::binaryKBtoGB(0), "0 KB");
    EXPECT_EQ(ByteCount::binaryKBtoGB(100), "0 KB");
    EXPECT_EQ(ByteCount::binaryKBtoGB(2048), "2 KB");
    // 5 * 1024 GB stays in GB, as rates have no larger unit; likewise 100 bytes above reads "0
    // KB", not bytes.
    EXPECT_EQ(ByteCount::binaryKBtoGB(5ull << 40), "5120 GB");
    EXPECT_EQ(ByteCount::file(1500000), "1.5 MB");
    EXPECT_EQ(ByteCount::file(0), "0 KB");
}
