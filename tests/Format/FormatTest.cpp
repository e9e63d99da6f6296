/*
 * Pins the exact strings the formatting functions produce for ages, sizes, rates, percentages,
 * plain numbers and dates. Most tests are tables of an input and its expected text, chosen around
 * the points where the output changes: unit boundaries, exact ties and extreme values. Two
 * rounding rules live side by side: fixed decimals follow printf and send ties to the even digit,
 * while percentString sends halves away from zero. Tests that switch the process-wide locale save
 * the old one first and put it back at the end.
 */
#include "Format/Format.h"
#include "Core/ByteCount.h"
#include "common/Table.h"

#include <QLocale>
#include <QRegularExpression>

#include <clocale>
#include <cmath>
#include <cstdio>
#include <limits>
#include <string>

namespace {
constexpr quint64 GiB = 1ull << 30;
} // namespace

TEST(Format, AgeStringBoundaries)
{
    struct Row {
        double seconds;
        const char *expected;
    };
    const Core::Date now{1'700'000'000};
    // Each age is cut down, never rounded up: 59.9 seconds is still "59s". From an hour on two
    // units are shown, so 90000 s = 86400 + 3600 reads "1d 1h". A moment in the future gives
    // negative seconds, cut towards zero: -3.7 becomes "-3s".
    TestTable::forEach<Row>(
        {{0, "0s"},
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
        [&](const Row &r) { EXPECT_EQ(ageString(now.addingTimeInterval(-r.seconds), now), QString(r.expected)); });
}

TEST(Format, GigabytesRatesAndByteCounts)
{
    EXPECT_EQ(gigabyteString(0), "0.0 GB");
    EXPECT_EQ(gigabyteString(8589934592), "8.0 GB");
    EXPECT_EQ(gigabyteString(GiB * 123 / 10), "12.3 GB");
    EXPECT_EQ(byteString(3 * GiB / 2), "1.5 GB");

    struct Row {
        double rate;
        QString text;
    };
    // Negative rates and NaN count as zero. A rate beyond the integer range, such as 1e30, is
    // shown as the largest qint64, because converting such a double to an integer directly is
    // undefined in C++.
    TestTable::forEach<Row>({{0, "0 KB/s"},
                             {-5, "0 KB/s"},
                             {std::nan(""), "0 KB/s"},
                             {512, "1 KB/s"},
                             {1572864.9, "1.5 MB/s"},
                             {1e30, Core::ByteCount::binaryKBtoGB(quint64(std::numeric_limits<qint64>::max())) + "/s"}},
                            [](const Row &r) { EXPECT_EQ(rateString(r.rate), r.text); });
}

// Figures with a fixed number of decimals round as C's printf does: the
// exact binary value, an exact tie to the even digit.
TEST(Format, FixedDecimalsRoundTheExactBinaryValueTiesToEven)
{
    struct Row {
        double value;
        int decimals;
        const char *text;
    };
    // Only values that binary can hold exactly are true ties: 0.25 goes to the even 0.2 and 0.75
    // to the even 0.8. A decimal such as 2.675 is stored slightly below its written value, so it
    // becomes 2.67 without any tie.
    TestTable::forEach<Row>({{0.25, 1, "0.2"},
                             {0.75, 1, "0.8"},
                             {0.35, 1, "0.3"}, // the double nearest 0.35 lies below it
                             {0.45, 1, "0.5"}, // the double nearest 0.45 lies above it
                             {1.25, 1, "1.2"},
                             {1.35, 1, "1.4"},
                             {2.5, 0, "2"},
                             {3.5, 0, "4"},
                             {0.5, 0, "0"},
                             {-2.5, 0, "-2"},
                             {-0.25, 1, "-0.2"},
                             {0.125, 2, "0.12"},
                             {0.375, 2, "0.38"},
                             {2.675, 2, "2.67"},
                             {9.95, 1, "9.9"},
                             {0.0, 1, "0.0"},
                             {1e21, 1, "1000000000000000000000.0"},
                             {17179869184.0, 1, "17179869184.0"},
                             {123456789.125, 2, "123456789.12"}},
                            [](const Row &r) { EXPECT_EQ(fixedString(r.value, r.decimals), QString(r.text)); });
}

TEST(Format, FixedDecimalsMatchTheCLibrarysPrintf)
{
    // Copied into a string because a later setlocale call may overwrite the text this pointer
    // refers to.
    const std::string numeric = std::setlocale(LC_NUMERIC, nullptr);
    // printf takes its decimal sign from LC_NUMERIC; "C" guarantees the full stop that fixedString
    // writes.
    std::setlocale(LC_NUMERIC, "C");
    // Sixty-fourths hold exact ties at every number of decimals up to six;
    // hundredths lie just above or below theirs.
    for (int step = -4096; step < 4096; ++step) {
        for (const double value : {step / 64.0, step * 0.01 + 0.005, step * 1.000001}) {
            for (int decimals = 0; decimals <= 3; ++decimals) {
                char expected[64];
                std::snprintf(expected, sizeof expected, "%.*f", decimals, value);
                // The sign of a value that rounds to zero counts too: -1/64 with no decimals is
                // "-0" in printf, and fixedString has to agree.
                ASSERT_EQ(fixedString(value, decimals), QString::fromLatin1(expected)) << value << " at " << decimals;
            }
        }
    }
    std::setlocale(LC_NUMERIC, numeric.c_str());
}

TEST(Format, GigabytesAndCpuPercentsRoundLikePrintf)
{
    struct Row {
        QString shown;
        const char *text;
    };
    // The wrappers must not round a second time or differently: GiB / 8 is exactly 0.125 and gives
    // 0.12, while 99.5 and 100.5 both go to the even 100. Percentages above 100 are not capped.
    TestTable::forEach<Row>({{gigabyteString(GiB / 4), "0.2 GB"},
                             {gigabyteString(GiB / 4 * 5), "1.2 GB"},
                             {gigabyteString(GiB / 8, 2), "0.12 GB"},
                             {gigabyteString(GiB * 3 / 8, 2), "0.38 GB"},
                             {gigabyteValueString(2.25), "2.2 GB"},
                             {gigabyteValueString(1.0 / 8, 2), "0.12 GB"},
                             {gigabyteValueString(12.5, 0), "12 GB"},
                             {cpuPercentString(12.25, 1), "12.2%"},
                             {cpuPercentString(12.75, 1), "12.8%"},
                             {cpuPercentString(0.5, 0), "0%"},
                             {cpuPercentString(99.5, 0), "100%"},
                             {cpuPercentString(100.5, 0), "100%"},
                             {cpuPercentString(250.0, 1), "250.0%"}},
                            [](const Row &r) { EXPECT_EQ(r.shown, QString(r.text)); });
}

TEST(Format, NumbersInIdentifiersNeverUseExponents)
{
    struct Row {
        double value;
        const char *text;
    };
    // The shortest digits that identify the value are kept, but written out in full: 8.1e-5
    // becomes 0.000081, and a whole number carries no ".0".
    TestTable::forEach<Row>({{1.7e9, "1700000000"},
                             {1765432100.5, "1765432100.5"},
                             {1e21, "1000000000000000000000"},
                             {0.1, "0.1"},
                             {8.1e-5, "0.000081"},
                             {-3.0, "-3"},
                             {0.0, "0"}},
                            [](const Row &r) { EXPECT_EQ(plainNumberString(r.value), QString(r.text)); });
}

TEST(Format, PercentRoundsHalvesAwayFromZero)
{
    struct Row {
        double fraction;
        const char *text;
    };
    // 0.125 is 12.5 percent and goes up to 13, where the tie-to-even rule of cpuPercentString
    // would give 12. Fractions above 1 are shown as they are, without a cap.
    TestTable::forEach<Row>({{0.0, "0%"},
                             {0.004, "0%"},
                             {0.005, "1%"},
                             {0.125, "13%"},
                             {0.6875, "69%"},
                             {0.994, "99%"},
                             {0.995, "100%"},
                             {1.0, "100%"},
                             {2.5, "250%"}},
                            [](const Row &row) { EXPECT_EQ(percentString(row.fraction), row.text); });
}

TEST(Format, GigabytesHaveOneDecimalAndAFullStopInEveryLocale)
{
    // A default-constructed QLocale copies the current default, which is what gets restored at the
    // end.
    const QLocale before;
    const std::string numeric = std::setlocale(LC_NUMERIC, nullptr);
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    // Where this locale is not installed, setlocale returns null and changes nothing, so the
    // checks still hold and only the QLocale half is exercised.
    std::setlocale(LC_NUMERIC, "de_DE.UTF-8"); // where installed; the C library's own printf would use ','
    struct Row {
        quint64 bytes;
        const char *text;
    };
    // GiB / 20 is cut to a whole byte just under 0.05 GB; the extra byte lifts the sum just above
    // 1.05, so it rounds to 1.1 and not 1.0. UINT64_MAX becomes 2^64 as a double, and 2^64 / 2^30
    // = 17179869184.
    TestTable::forEach<Row>({{0, "0.0 GB"},
                             {GiB, "1.0 GB"},
                             {11 * GiB, "11.0 GB"},
                             {GiB + GiB / 20 + 1, "1.1 GB"},
                             {GiB * 3 / 4, "0.8 GB"},
                             {1536 * GiB, "1536.0 GB"},
                             {UINT64_MAX, "17179869184.0 GB"}},
                            [](const Row &row) { EXPECT_EQ(gigabyteString(row.bytes), row.text); });
    EXPECT_EQ(fixedString(1.5, 1), "1.5");
    EXPECT_EQ(cpuPercentString(12.5, 1), "12.5%");
    std::setlocale(LC_NUMERIC, numeric.c_str());
    QLocale::setDefault(before);
}

TEST(Format, DaysFollowTheLocalesOrderAndTimesDropSeconds)
{
    const Core::Date noonUtc{1'699'963'200}; // 14 Nov 2023 12:00 UTC: the same day in every usual time zone
    EXPECT_EQ(dayString(noonUtc, QLocale(QLocale::English, QLocale::UnitedStates)), "Nov 14, 2023");
    EXPECT_EQ(dayString(noonUtc, QLocale(QLocale::English, QLocale::UnitedKingdom)), "14 Nov 2023");
    EXPECT_EQ(shortTimeFormat(QLocale(QLocale::C)), "HH:mm");
    // Only the shape is checked, since the hour shown depends on the time zone of the machine
    // running the test.
    const QRegularExpression hoursAndMinutes(QStringLiteral("^\\d\\d:\\d\\d$"));
    EXPECT_TRUE(hoursAndMinutes.match(shortTimeString(noonUtc, QLocale(QLocale::C))).hasMatch());
}
