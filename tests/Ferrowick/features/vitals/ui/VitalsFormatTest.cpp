/*
 * Pins down the texts, tones and sizes that the vitals cards are built from. The first tests take
 * one formatter each through tables of inputs, chosen mostly at rounding points and limits. The
 * last two run cardTexts on a whole sample, one empty and one filled in as a laptop, and compare
 * complete card lists, so the order of the cards and the absence of a card count too.
 */
#include "Ferrowick/features/vitals/ui/VitalsFormat.h"
#include "common/Table.h"

#include <gtest/gtest.h>

using namespace VitalsFormat;

TEST(VitalsFormat, PercentStringRoundsHalvesAwayFromZero)
{
    struct Row {
        double fraction;
        QString text;
    };
    // 0.125 is exact in binary, so 12.5 is a true tie and goes to 13, and to -13 below zero. The
    // cpuText helpers of the energy card and the process table send ties to the even digit
    // instead, so the formatters cannot stand in for each other.
    TestTable::forEach<Row>({{0.5, "50%"},
                             {0.125, "13%"},
                             {0.004, "0%"},
                             {1.0, "100%"},
                             {0.994, "99%"},
                             {0, "0%"},
                             {0.995, "100%"},
                             {-0.125, "-13%"}},
                            [](const Row &r) { EXPECT_EQ(percentString(r.fraction), r.text); });
}

TEST(VitalsFormat, RateStringTruncatesToWholeBytesIn1024Units)
{
    struct Row {
        double rate;
        QString text;
    };
    // The fraction of a byte is dropped before the unit is chosen, and a negative rate reads as
    // zero. 1536 * 1024 bytes are 1.5 MB.
    TestTable::forEach<Row>({{0, "0 KB/s"},
                             {0.9, "0 KB/s"},
                             {1023.9, "1 KB/s"}, // 1023 bytes, rounded into KB by the formatter
                             {2048, "2 KB/s"},
                             {1536 * 1024.0, "1.5 MB/s"},
                             {3.0 * 1073741824, "3 GB/s"},
                             {-5, "0 KB/s"}},
                            [](const Row &r) { EXPECT_EQ(rateString(r.rate), r.text); });
}

TEST(VitalsFormat, BatteryStatusLineTakesTheFirstRuleThatHolds)
{
    struct Row {
        Core::BatteryInfo battery;
        QString text;
    };
    // The first flag wins over the second, and both win over the minutes: the first two rows carry
    // 30 minutes that the text leaves out. Without minutes only the power source is named. 135
    // minutes are 2 * 60 + 15, and the hours are written even when they are 0.
    TestTable::forEach<Row>({{{80, true, true, 30}, "Charging"},
                             {{80, false, true, 30}, "On power adapter"},
                             {{80, false, false}, "On battery"},
                             {{80, false, false, 59}, "0h 59m remaining"},
                             {{80, false, false, 60}, "1h 0m remaining"},
                             {{80, false, false, 135}, "2h 15m remaining"},
                             {{80, false, false, 65}, "1h 5m remaining"}},
                            [](const Row &r) { EXPECT_EQ(batteryStatusLine(r.battery), r.text); });
}

TEST(VitalsFormat, ColourThresholds)
{
    struct Row {
        const char *name;
        Tone tone;
        Tone expected;
    };
    using L = Core::ThermalLevel;
    // Each limit is tested on both sides. A core at exactly 0.85 or 0.5 still has the calmer tone,
    // health turns orange only below 80, and a disk turns red below a tenth free. With a total of
    // 0 there is no fraction to take, so the free bytes alone decide.
    TestTable::forEach<Row>({{"core 0.86", coreBarTone(0.86), Tone::red},
                             {"core 0.85", coreBarTone(0.85), Tone::orange},
                             {"core 0.51", coreBarTone(0.51), Tone::orange},
                             {"core 0.5", coreBarTone(0.5), Tone::blue},
                             {"health 80", healthTone(80), Tone::primary},
                             {"health 79", healthTone(79), Tone::orange},
                             {"disk a tenth free", diskBarTone(10, 100), Tone::indigo},
                             {"disk less than a tenth", diskBarTone(9, 100), Tone::red},
                             {"disk unknown, nothing free", diskBarTone(0, 0), Tone::red},
                             {"disk unknown, some free", diskBarTone(5, 0), Tone::indigo},
                             {"nominal", thermalTone(L::nominal), Tone::secondary},
                             {"fair", thermalTone(L::fair), Tone::secondary},
                             {"serious", thermalTone(L::serious), Tone::orange},
                             {"critical", thermalTone(L::critical), Tone::orange},
                             {"no sensor", thermalTone(std::nullopt), Tone::secondary}},
                            [](const Row &r) { EXPECT_EQ(r.tone, r.expected); });
    EXPECT_EQ(thermalText(L::critical), thermalText(L::serious));
    EXPECT_EQ(thermalText(L::nominal), "Running cool.");
    EXPECT_EQ(thermalText(L::fair), "Warming up. No throttling yet.");
    EXPECT_EQ(thermalText(std::nullopt), "No thermal sensors found on this computer.");
    // An idle core keeps a bar 2 high instead of vanishing.
    EXPECT_EQ(coreBarHeight(0), 2.0);
    EXPECT_EQ(coreBarHeight(0.5), 9.0);
    EXPECT_EQ(diskUsedFraction(25, 100), 0.75);
    // A total of 0 gives 0 rather than a division by zero.
    EXPECT_EQ(diskUsedFraction(0, 0), 0.0);
}

// What was not measured shows a dash: the CPU before a second reading, the
// thermal state of a machine without sensors.
TEST(VitalsFormat, BeforeTheFirstPassTheCardsShowZerosAndDashes)
{
    const Core::Date now{1'700'000'000};
    // The default sample has neither GPU nor battery, so those two cards are left out, while an
    // unknown CPU or thermal state keeps its card and shows a dash. The memory total is 0 here,
    // and the share must still come out as 0%.
    const QList<CardText> cards = cardTexts(Core::VitalsSample{}, Core::MemoryStats::zero, now);
    const QList<CardText> expected{
        {Card::cpu, "CPU", "cpu", "\u2014", "Load 0.00 \u00b7 0 cores"},
        {Card::memory, "Memory", "memorychip", "0%", "0.0 GB of 0.0 GB \u00b7 pressure normal"},
        {Card::network, "Network", "arrow.up.arrow.down", "\u2193 0 KB/s", "\u2191 0 KB/s"},
        {Card::disk, "Disk", "internaldrive", "0 KB free", "R 0 KB/s \u00b7 W 0 KB/s"},
        {Card::thermal, "Thermal", "thermometer.medium", "\u2014", "Up 0s"},
    };
    EXPECT_EQ(cards, expected);
}

TEST(VitalsFormat, ALaptopReadingShowsEveryCard)
{
    const Core::Date now{1'700'000'000};
    Core::VitalsSample s;
    s.cpu = 0.423;
    s.perCore = {0.1, 0.9, 0.5, 0.6};
    s.loadAverage = 2.346;
    s.gpu = 0.125;
    s.netInPerSec = 2048;
    s.netOutPerSec = 1536 * 1024.0;
    s.diskFree = 3 * 1073741824ull;
    s.diskReadPerSec = 4096;
    s.battery = Core::BatteryInfo(76, false, false, 135, 412, 79, 31.26);
    s.thermal = Core::ThermalLevel::serious;
    // The 9 seconds do not show once there are hours: the card says 3h 5m.
    s.uptime = 3 * 3600 + 5 * 60 + 9;
    Core::MemoryStats m = Core::MemoryStats::zero;
    m.total = 16ull * 1073741824;
    // 10.2 of 16 is 63.75%, shown as 64%.
    m.used = quint64(10.2 * 1073741824);
    m.pressure = Core::PressureLevel::warning;

    const QList<CardText> cards = cardTexts(s, m, now);
    const QList<CardText> expected{
        {Card::cpu, "CPU", "cpu", "42%", "Load 2.35 \u00b7 4 cores"},
        {Card::memory, "Memory", "memorychip", "64%", "10.2 GB of 16.0 GB \u00b7 pressure warning"},
        {Card::gpu, "GPU", "square.stack.3d.up", "13%", "Device utilization"},
        {Card::network, "Network", "arrow.up.arrow.down", "\u2193 2 KB/s", "\u2191 1.5 MB/s"},
        {Card::disk, "Disk", "internaldrive", "3 GB free", "R 4 KB/s \u00b7 W 0 KB/s"},
        {Card::battery, "Battery", "battery.75", "76%", "2h 15m remaining"},
        {Card::thermal, "Thermal", "thermometer.medium", "Serious", "Up 3h 5m"},
    };
    EXPECT_EQ(cards, expected);

    s.battery->charging = true;
    // Index 5 is the battery card in the list above; charging replaces the symbol that stood for
    // the 76% level.
    EXPECT_EQ(cardTexts(s, m, now)[5].symbol, "battery.100.bolt");

    // Health 79 is just under the limit of 80, hence the orange tone. A battery that reports none
    // of the three values gives no rows, as the last check shows.
    EXPECT_EQ(batteryDetails(*s.battery), (QList<DetailRow>{{"Health", "79%", Tone::orange},
                                                            {"Cycles", "412", Tone::primary},
                                                            {"Temperature", "31.3 \u00b0C", Tone::primary}}));
    EXPECT_TRUE(batteryDetails(Core::BatteryInfo(50, false, true)).isEmpty());
}
