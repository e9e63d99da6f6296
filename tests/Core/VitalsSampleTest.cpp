/*
 * Checks the value types behind a vitals reading: conversion of thermal levels to and from raw
 * numbers, which levels can be ordered, absent battery figures, and equality with hashing of whole
 * samples. The equality test changes one thing at a time in a filled sample, then confirms that a
 * set keeps both versions.
 */
#include "Core/VitalsSample.h"
#include "Core/PressureLevel.h"
#include "common/Table.h"

#include <QSet>

using namespace Core;

TEST(ThermalLevel, RawValuesAndLabels)
{
    struct Row {
        qint64 raw;
        std::optional<ThermalLevel> level;
        const char *label;
    };
    TestTable::forEach<Row>({{0, ThermalLevel::nominal, "Nominal"},
                             {1, ThermalLevel::fair, "Fair"},
                             {2, ThermalLevel::serious, "Serious"},
                             {3, ThermalLevel::critical, "Critical"},
                             {4, std::nullopt, ""},
                             {-1, std::nullopt, ""}},
                            [](const Row &r) {
                                // Numbers outside 0 to 3 give no level rather than the nearest
                                // one, so -1 and 4 have nothing to convert back or label.
                                EXPECT_EQ(thermalLevelFromRawValue(r.raw), r.level);
                                if (r.level) {
                                    EXPECT_EQ(rawValue(*r.level), r.raw);
                                    EXPECT_EQ(label(*r.level), r.label);
                                }
                            });
}

// Thermal states have no order.
template <typename T>
concept LessComparable = requires(T a, T b)
{
    a < b;
};
template <typename T>
concept ThreeWayComparable = requires(T a, T b)
{
    a <=> b;
};
static_assert(!LessComparable<ThermalLevel> && !ThreeWayComparable<ThermalLevel>);
// The counterpart that does compile shows that the concept is not simply false for every type.
static_assert(LessComparable<PressureLevel>);

TEST(BatteryInfo, OptionalFieldsStartAbsent)
{
    const BatteryInfo b{80, true, true};
    EXPECT_EQ(b.percent, 80);
    EXPECT_FALSE(b.minutesRemaining);
    EXPECT_FALSE(b.cycleCount);
    EXPECT_FALSE(b.healthPercent);
    EXPECT_FALSE(b.temperatureC);
}

TEST(VitalsSample, EqualityCoversEveryField)
{
    EXPECT_EQ(VitalsSample(), VitalsSample());
    EXPECT_EQ(qHash(VitalsSample()), qHash(VitalsSample()));

    // The base needs two cores and a full battery, because the changes below write to perCore[1]
    // and reach through the battery optional.
    VitalsSample base;
    base.perCore = {0.1, 0.2};
    base.battery = BatteryInfo{50, false, true, 120, 300, 95, 31.5};

    struct Row {
        const char *name;
        // A plain function pointer is enough, since none of the row lambdas captures anything.
        void (*change)(VitalsSample &);
    };
    TestTable::forEach<Row>(
        {
            {"one core", [](VitalsSample &s) { s.perCore[1] = 0.3; }},
            {"one more core", [](VitalsSample &s) { s.perCore.append(0); }},
            {"battery absent", [](VitalsSample &s) { s.battery.reset(); }},
            {"battery temperature", [](VitalsSample &s) { s.battery->temperatureC.reset(); }},
            {"gpu present", [](VitalsSample &s) { s.gpu = 0; }},
            {"thermal", [](VitalsSample &s) { s.thermal = ThermalLevel::fair; }},
            {"disk free", [](VitalsSample &s) { s.diskFree = 1; }},
            {"load", [](VitalsSample &s) { s.loadAverage = 0.01; }},
        },
        [&base](const Row &r) {
            VitalsSample changed = base;
            r.change(changed);
            EXPECT_NE(changed, base);
            // The set uses qHash and equality together; size 1 would mean the change was lost.
            EXPECT_EQ(QSet<VitalsSample>({changed, base}).size(), 2);
        });

    // Numeric equality: a negative zero is the same reading, and hashes alike.
    VitalsSample zero;
    zero.cpu = 0.0;
    VitalsSample negativeZero;
    // The two zeros compare equal but differ in their sign bit. Hashing the raw bits would break
    // the rule that equal keys hash alike, and a QSet could then hold both.
    negativeZero.cpu = -0.0;
    EXPECT_EQ(negativeZero, zero);
    EXPECT_EQ(qHash(negativeZero), qHash(zero));
    EXPECT_NE(zero, VitalsSample()); // a measured 0 is not the figure not measured
}
