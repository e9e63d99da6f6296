/*
 * Checks the path from a tool's comma-separated text to network rates per process. parse() turns
 * one reading into byte counters keyed by pid, rates() compares two such readings over a time
 * span, and Baseline keeps the previous reading so that a caller can pass them in one at a time.
 * Lines that don't fit are skipped without spoiling the others. Counters only ever mean something
 * as a difference, which is why so many cases here end in no rate at all.
 */
#include "Core/NetTop.h"
#include "common/Table.h"

using namespace Core;
using NetTop::Counter;
using NetTop::Rate;

TEST(NetTop, ParsesProcessColumnsAndSkipsOtherLines)
{
    // The pid is what follows the last dot of the first field, so names may contain dots
    // themselves. The two fields after it must be plain whole numbers: a space, an empty field, a
    // fraction, a minus or a hex prefix drops the line. Further fields are ignored, and the
    // closing comma is optional.
    const QString output = QStringLiteral(",bytes_in,bytes_out,\n"
                                          "launchd.1,100,200,\n"
                                          "com.apple.WebKit.Networking.123,5,6,extra,fields\n"
                                          "\n"
                                          "Safari.456,7,8\n"
                                          "nodot,1,2\n"
                                          "trailing.,1,2\n"
                                          "toolarge.3000000000,1,2\n"
                                          "spacebyte.77,1,2 \n"
                                          "spacepid. 78,1,2\n"
                                          "emptyfield.79,,2\n"
                                          "fraction.80,1.5,2\n"
                                          "negativebytes.81,-1,2\n"
                                          "short.82,1\n"
                                          "hex.83,0x10,2\n"
                                          "signed.+84,9,10\n"
                                          "Safari.456,70,80\n");
    const QHash<qint32, Counter> expected{
        {1, Counter{100, 200}},
        {123, Counter{5, 6}},
        {456, Counter{70, 80}}, // the later line replaces the earlier one
        {84, Counter{9, 10}},
    };
    EXPECT_EQ(NetTop::parse(output), expected);
}

TEST(NetTop, NumberLimits)
{
    struct Row {
        const char *name;
        const char *line;
        std::optional<std::pair<qint32, Counter>> expected;
    };
    // Pids are limited to the signed 32-bit range and byte counts to the unsigned 64-bit range.
    // One past either limit drops the line instead of wrapping to some other process or figure.
    TestTable::forEach<Row>(
        {
            {"largest pid", "a.2147483647,1,2", {{2147483647, Counter{1, 2}}}},
            {"pid one past the largest", "a.2147483648,1,2", std::nullopt},
            {"negative pid", "a.-5,1,2", {{-5, Counter{1, 2}}}},
            {"sign alone", "a.-,1,2", std::nullopt},
            {"largest byte count", "a.9,18446744073709551615,0", {{9, Counter{UINT64_MAX, 0}}}},
            {"byte count one past the largest", "a.9,18446744073709551616,0", std::nullopt},
            {"non-ASCII digits", "a.\u0661,1,2", std::nullopt},
            {"carriage return ends the last field", "a.9,1,2\r", std::nullopt},
        },
        [](const Row &r) {
            const auto parsed = NetTop::parse(QString::fromUtf8(r.line));
            if (!r.expected) {
                EXPECT_TRUE(parsed.isEmpty());
                return;
            }
            EXPECT_EQ(parsed, (QHash<qint32, Counter>{{r.expected->first, r.expected->second}}));
        });
}

TEST(NetTop, EmptyOrHeaderOnlyTextGivesNothing)
{
    EXPECT_TRUE(NetTop::parse(QString()).isEmpty());
    // The first field has no dot, so a header is skipped like any other line without a pid.
    EXPECT_TRUE(NetTop::parse(QStringLiteral("time,,interface,state,bytes_in,bytes_out,\n")).isEmpty());
}

TEST(NetTop, RatesFromTwoReadings)
{
    const QHash<qint32, Counter> previous{{1, {100, 100}}, {2, {100, 100}}, {3, {100, 100}}, {4, {50, 50}}};
    const QHash<qint32, Counter> current{
        {1, {300, 150}}, // grew
        {2, {100, 100}}, // moved nothing
        {3, {200, 90}},  // bytes out went back: reused pid or restarted tool
        {5, {999, 999}}, // new
    };
    const auto rates = NetTop::rates(previous, current, 2.0);
    // Only pid 1 is left: (300 - 100) / 2 = 100 in and (150 - 100) / 2 = 25 out. Pid 3 is dropped
    // whole although its bytes in grew, and pid 4 has no current reading.
    EXPECT_EQ(rates, (QHash<qint32, Rate>{{1, Rate{100.0, 25.0}}}));
    EXPECT_DOUBLE_EQ(rates.value(1).total(), 125.0);

    // NaN needs its own case, since every ordered comparison with it is false and a plain "seconds
    // <= 0" test would let it through.
    for (double seconds : {0.0, -1.0, std::nan("")})
        EXPECT_TRUE(NetTop::rates(previous, current, seconds).isEmpty()) << seconds;
}

// Each reading's rates are counted from the one before it, over the time
// between the two; a start, a drop or a reading with no process in it only
// sets the baseline.
TEST(NetTop, BaselineCountsEachReadingFromTheOneBefore)
{
    NetTop::Baseline baseline;
    EXPECT_EQ(baseline.advance({{1, {100, 0}}}, 10.0), std::nullopt);
    EXPECT_EQ(baseline.advance({{1, {300, 40}}}, 12.0), (QHash<qint32, Rate>{{1, Rate{100, 20}}}));
    // Counted from the reading at 12.0, not the first one: 500 bytes over 5 seconds.
    EXPECT_EQ(baseline.advance({{1, {800, 40}}}, 17.0), (QHash<qint32, Rate>{{1, Rate{100, 0}}}));

    baseline.drop();
    // Without the drop this would be a rate of 4200 bytes over 48 - 5 = 43 seconds.
    EXPECT_EQ(baseline.advance({{1, {5000, 40}}}, 60.0), std::nullopt);
    EXPECT_EQ(baseline.advance({{1, {5200, 40}}}, 62.0), (QHash<qint32, Rate>{{1, Rate{100, 0}}}));

    // An empty set of rates is not the same as nullopt: there was a reading to count from, but no
    // process to report. The next reading then has nothing to count from.
    EXPECT_EQ(baseline.advance({}, 64.0), (QHash<qint32, Rate>{}));
    EXPECT_EQ(baseline.advance({{1, {5400, 40}}}, 66.0), std::nullopt);
}
