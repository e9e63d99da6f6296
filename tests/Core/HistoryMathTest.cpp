/*
 * Checks how downsample() thins a time series. Points fall into buckets counted from the first
 * point, and each run of points in one bucket becomes a single point, stamped with the bucket's
 * start and carrying the largest value. Input and expectation are both written as second offsets
 * from one start date.
 */
#include "Core/HistoryMath.h"
#include "common/Table.h"

#include <cmath>

using namespace Core;
using HistoryMath::Point;

namespace {

// 700000000 is no multiple of 300, so the expected stamps 0, 300 and 600 hold only if buckets are
// counted from the first point and not from the reference date.
const Date start = Date::fromReference(700000000);

QList<Point> at(std::initializer_list<std::pair<double, double>> offsetsAndValues)
{
    QList<Point> points;
    for (auto [offset, value] : offsetsAndValues)
        points.append({start.addingTimeInterval(offset), value});
    return points;
}

} // namespace

TEST(HistoryMath, DownsampleKeepsEachBucketsPeak)
{
    struct Row {
        const char *name;
        QList<Point> input;
        double bucket;
        QList<Point> expected;
    };
    // In the worked example offsets 0, 100 and 299 share bucket 0 with peak 9, and 650 lands in
    // bucket 2, stamped 600. Points are merged only with the bucket just before them, so a step
    // back to 100 adds a second point at 0.
    TestTable::forEach<Row>(
        {
            {"worked example", at({{0, 5}, {100, 9}, {299, 7}, {300, 1}, {650, 4}}), 300,
             at({{0, 9}, {300, 1}, {600, 4}})},
            {"bucket 0 returns the input", at({{0, 5}, {100, 9}, {299, 7}}), 0, at({{0, 5}, {100, 9}, {299, 7}})},
            {"negative bucket returns the input", at({{0, 5}, {100, 9}}), -1, at({{0, 5}, {100, 9}})},
            {"NaN bucket returns the input", at({{0, 5}, {100, 9}}), std::nan(""), at({{0, 5}, {100, 9}})},
            {"empty series", {}, 300, {}},
            {"single point", at({{0, 3}}), 300, at({{0, 3}})},
            {"equal values keep the first", at({{0, 2}, {10, 2}}), 300, at({{0, 2}})},
            {"empty buckets are skipped", at({{0, 1}, {1000, 2}}), 300, at({{0, 1}, {900, 2}})},
            {"going back opens a new point", at({{0, 1}, {400, 2}, {100, 3}}), 300, at({{0, 1}, {300, 2}, {0, 3}})},
            {"points just before the start fall into bucket 0", at({{0, 1}, {-299, 8}}), 300, at({{0, 8}})},
        },
        [](const Row &r) { EXPECT_EQ(HistoryMath::downsample(r.input, r.bucket), r.expected); });
}

TEST(HistoryMath, TinyBucketDoesNotOverflowTheIndex)
{
    // The bucket number of the second point is far beyond 64 bits; it is
    // clamped, not left to undefined behaviour.
    const auto out = HistoryMath::downsample(at({{0, 1}, {86400, 2}, {86401, 3}}), 1e-300);
    // The last two points are clamped to the same bucket, so they merge and the larger value, 3,
    // remains.
    ASSERT_EQ(out.size(), 2);
    EXPECT_EQ(out[0], at({{0, 1}})[0]);
    EXPECT_EQ(out[1].second, 3);
}
