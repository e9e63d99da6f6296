#include "Core/LeakDetector.h"
#include "common/Table.h"

#include <cmath>

using namespace Core;
using namespace Core::LeakDetector;

namespace {

constexpr double now = 100000;
constexpr double gib = 1073741824.0;
constexpr double base = 4 * gib;

// `count` samples evenly spread over `span` seconds, ending at `now`.
QList<Sample> series(int count, double span, double (*bytesAt)(double secondsFromStart))
{
    QList<Sample> samples;
    for (int i = 0; i < count; ++i) {
        const double offset = span * i / (count - 1);
        samples.append({now - span + offset, bytesAt(offset)});
    }
    return samples;
}

double twoGibPerHour(double s) { return base + s * 2 * gib / 3600; }

} // namespace

TEST(LeakDetector, DefaultsAndPartialConfig)
{
    const Config d;
    EXPECT_EQ(d.window, 2700);
    EXPECT_EQ(d.minPoints, 80);
    EXPECT_EQ(d.minSlopeBytesPerHour, gib);
    EXPECT_EQ(d.minR2, 0.8);
    EXPECT_EQ(d.maxSingleJumpFraction, 0.5);
    const Config c{.window = 600, .minPoints = 10, .minSlopeBytesPerHour = 1e6};
    EXPECT_EQ(c.minR2, 0.8);
    EXPECT_EQ(c.maxSingleJumpFraction, 0.5);
}

TEST(LeakDetector, SteadyGrowthIsALeak)
{
    const QList<Sample> samples = series(90, 2700, twoGibPerHour);
    const Verdict verdict = evaluate(samples, now);
    ASSERT_TRUE(std::holds_alternative<Leaking>(verdict));
    const Leaking leak = std::get<Leaking>(verdict);
    EXPECT_NEAR(leak.bytesPerHour, 2 * gib, 2 * gib * 1e-12);
    EXPECT_EQ(leak.growth, samples.last().bytes - samples.first().bytes);
}

TEST(LeakDetector, Verdicts)
{
    struct Row {
        const char *name;
        QList<Sample> samples;
        Verdict expected;
    };
    QList<Sample> withStrays = series(90, 2700, twoGibPerHour);
    // Outside the window: later than now, and older than the window. Both
    // would ruin the fit if they counted.
    withStrays.append({now + 1, 0});
    withStrays.append({now - 2700.5, 1e15});
    QList<Sample> shuffled = series(90, 2700, twoGibPerHour);
    std::reverse(shuffled.begin(), shuffled.end());
    const Verdict clean = evaluate(series(90, 2700, twoGibPerHour), now);

    TestTable::forEach<Row>(
        {
            {"79 samples over the whole window", series(79, 2700, twoGibPerHour), Insufficient{}},
            {"80 samples over 40 minutes", series(80, 2400, twoGibPerHour), Insufficient{}},
            {"no samples", {}, Insufficient{}},
            {"one step instead of steady growth",
             series(90, 2700, [](double s) { return s < 1350 ? base : base + 1.5 * gib; }), Stable{}},
            {"constant footprint", series(90, 2700, [](double) { return base; }), Stable{}},
            {"too slow", series(90, 2700, [](double s) { return base + s * 0.5 * gib / 3600; }), Stable{}},
            {"shrinking", series(90, 2700, [](double s) { return base - s * 2 * gib / 3600; }), Stable{}},
            {"strays outside the window take no part", withStrays, clean},
            {"order of the input does not matter", shuffled, clean},
        },
        [](const Row &r) { EXPECT_EQ(evaluate(r.samples, now), r.expected); });
}

TEST(LeakDetector, SamplesOnOneInstantAreStable)
{
    // Enough points and span are required first; with a zero window all
    // points sit at `now`, so Sxx is 0.
    QList<Sample> samples;
    for (int i = 0; i < 5; ++i)
        samples.append({now, double(i)});
    EXPECT_EQ(evaluate(samples, now, Config{.window = 0, .minPoints = 5, .minSlopeBytesPerHour = 0}),
              Verdict(Stable{}));
}

TEST(LeakDetector, PoorFitIsStable)
{
    // Fast growth under a slow, wide swing: every step is small and the slope
    // is steep, but the straight line explains little of the footprint.
    const QList<Sample> samples =
        series(90, 2700, [](double s) { return twoGibPerHour(s) + 2 * gib * std::cos(2 * M_PI * s / 900); });
    EXPECT_EQ(evaluate(samples, now), Verdict(Stable{}));
    Config anyFit;
    anyFit.minR2 = 0;
    EXPECT_TRUE(std::holds_alternative<Leaking>(evaluate(samples, now, anyFit)));
}
