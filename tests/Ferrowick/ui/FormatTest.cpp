/*
 * Checks the age, size and rate formatters against fixed texts, mostly in tables of edge values on
 * either side of a change of unit.
 */
#include "Core/ByteCount.h"
#include "Ferrowick/ui/Format.h"
#include "common/Table.h"

#include <cmath>
#include <limits>

TEST(Format, AgeStringBoundaries)
{
    struct Row {
        double seconds;
        const char *expected;
    };
    const Core::Date now{1'700'000'000};
    // Parts of a second are dropped towards zero, so 59.9 stays "59s" and -3.7 gives "-3s"; from a
    // minute up at most two units show, so 90000 s, a day and 3600 s, is "1d 1h".
    TestTable::forEach<Row>({{0, "0s"},
                             {59, "59s"},
                             {59.9, "59s"},
                             {60, "1m"},
                             {3599, "59m"},
                             {3600, "1h 0m"},
                             {5400, "1h 30m"},
                             {86399, "23h 59m"},
                             {86400, "1d 0h"},
                             {90000, "1d 1h"},
                             {3 * 86400, "3d 0h"},
                             {-3, "-3s"},
                             {-3.7, "-3s"}},
                            [&](const Row &r) {
                                // Subtracting a negative age puts the date after now, which is how
                                // the rows with a minus sign arise.
                                EXPECT_EQ(ageString(now.addingTimeInterval(-r.seconds), now), QString(r.expected));
                            });
}

TEST(Format, GigabytesRatesAndByteCounts)
{
    constexpr quint64 GiB = 1ull << 30;
    EXPECT_EQ(gigabyteString(0), "0.0 GB");
    EXPECT_EQ(gigabyteString(8589934592), "8.0 GB");
    // Multiplying before dividing keeps the fraction in integer arithmetic; 123 / 10 first would
    // give 12.
    EXPECT_EQ(gigabyteString(GiB * 123 / 10), "12.3 GB");
    EXPECT_EQ(byteString(3 * GiB / 2), "1.5 GB");

    struct Row {
        double rate;
        QString text;
    };
    // Negative and NaN rates read as zero, half a KB rounds up to 1, and 1e30, beyond qint64, is
    // held at its maximum.
    TestTable::forEach<Row>({{0, "0 KB/s"},
                             {-5, "0 KB/s"},
                             {std::nan(""), "0 KB/s"},
                             {512, "1 KB/s"},
                             {1572864.9, "1.5 MB/s"},
                             {1e30, Core::ByteCount::binaryKBtoGB(quint64(std::numeric_limits<qint64>::max())) + "/s"}},
                            [](const Row &r) { EXPECT_EQ(rateString(r.rate), r.text); });
}
