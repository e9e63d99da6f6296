/*
 * Checks Treemap::squarify, which divides a rectangle into tiles whose areas are proportional to
 * the positive input values. Results come back in input order although larger values are placed
 * first, and a value that gets no tile keeps an empty Rect at its index. Small layouts are
 * compared with rectangles worked out by hand, while a large random one is checked by its
 * properties: area, bounds, overlap and total cover.
 */
#include "Core/Treemap.h"
#include "common/Table.h"

#include <cmath>
#include <limits>
#include <random>

using namespace Core;

namespace {

// Absolute slack in layout units, for the rounding of divisions such as 12/7.
constexpr double tolerance = 1e-9;

void expectRect(const Rect &actual, const Rect &expected)
{
    EXPECT_NEAR(actual.x, expected.x, tolerance);
    EXPECT_NEAR(actual.y, expected.y, tolerance);
    EXPECT_NEAR(actual.width, expected.width, tolerance);
    EXPECT_NEAR(actual.height, expected.height, tolerance);
}

void expectRects(const QList<Rect> &actual, const QList<Rect> &expected)
{
    // A size mismatch leaves this helper before the loop can index past the shorter list. It
    // returns only from the helper, so the calling test goes on.
    ASSERT_EQ(actual.size(), expected.size());
    for (qsizetype i = 0; i < actual.size(); ++i) {
        SCOPED_TRACE("index " + std::to_string(i));
        expectRect(actual[i], expected[i]);
    }
}

const Rect empty{};

} // namespace

TEST(Treemap, WorkedExamples)
{
    // The values sum to 24, the same as the area, so each value is its tile's area. 6 and 6 fill a
    // column 3 wide; 4 and 3 share a row 7/3 high in the 3 by 4 space left; 2, 2 and 1 fill the
    // last 3 by 5/3.
    expectRects(Treemap::squarify({6, 6, 4, 3, 2, 2, 1}, Rect{0, 0, 6, 4}), {
                                                                                {0, 0, 3, 2},
                                                                                {0, 2, 3, 2},
                                                                                {3, 0, 12.0 / 7, 7.0 / 3},
                                                                                {33.0 / 7, 0, 9.0 / 7, 7.0 / 3},
                                                                                {3, 7.0 / 3, 6.0 / 5, 5.0 / 3},
                                                                                {21.0 / 5, 7.0 / 3, 6.0 / 5, 5.0 / 3},
                                                                                {27.0 / 5, 7.0 / 3, 3.0 / 5, 5.0 / 3},
                                                                            });
    // Only 1 and 3 count, so the area of 8 gives 2 per unit: 3 becomes 3 by 2 at the left and 1
    // becomes 1 by 2 beside it.
    const QList<Rect> second = Treemap::squarify({1, 0, -2, 3}, Rect{10, 20, 4, 2});
    expectRects(second, {{13, 20, 1, 2}, empty, empty, {10, 20, 3, 2}});
    // Skipped values must give exactly the default Rect, which the tolerant comparison above would
    // not prove.
    EXPECT_EQ(second[1], empty);
    EXPECT_EQ(second[2], empty);
}

// With no positive value or no usable area, the result still has one default Rect per value, so
// callers can index it like the input.
TEST(Treemap, NothingToLayOut)
{
    struct Row {
        const char *name;
        QList<double> values;
        Rect rect;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    TestTable::forEach<Row>(
        {
            {"zeros", {0, 0, 0}, {0, 0, 10, 10}},
            {"negatives and NaN", {-1, nan, -0.0}, {0, 0, 10, 10}},
            {"zero width", {1, 2, 3}, {5, 5, 0, 10}},
            {"zero height", {1, 2, 3}, {5, 5, 10, 0}},
            {"NaN size", {1, 2}, {0, 0, nan, 10}},
        },
        [](const Row &r) { EXPECT_EQ(Treemap::squarify(r.values, r.rect), QList<Rect>(r.values.size())); });
    EXPECT_TRUE(Treemap::squarify({}, Rect{0, 0, 10, 10}).isEmpty());
}

TEST(Treemap, SingleValueFillsTheStandardisedRectangle)
{
    expectRects(Treemap::squarify({0.5}, Rect{1, 2, 30, 40}), {{1, 2, 30, 40}});
    // Negative sizes reach back from the given corner: x = 10 - 4 = 6 and y = 20 - 2 = 18.
    expectRects(Treemap::squarify({7}, Rect{10, 20, -4, -2}), {{6, 18, 4, 2}});
}

TEST(Treemap, TilesTooSmallForTheSpaceLeftStayEmpty)
{
    // The large tile takes the whole width once rounded; the tiny one has
    // no room left and must not get an endless strip.
    const QList<Rect> r = Treemap::squarify({1e20, 1}, Rect{0, 0, 1280, 800});
    expectRect(r[0], {0, 0, 1280, 800});
    EXPECT_EQ(r[1], Rect{});
}

TEST(Treemap, NegativeWidthStartsAtTheMinimumCorner)
{
    // The rectangle spans x from 10 to 14, the same area as the second worked example, so the
    // tiles must be the same too.
    expectRects(Treemap::squarify({1, 0, -2, 3}, Rect{14, 20, -4, 2}), {{13, 20, 1, 2}, empty, empty, {10, 20, 3, 2}});
}

TEST(Treemap, EqualValuesKeepInputOrder)
{
    // In a wide space the row is a column from the left edge: the first of
    // the equal values takes the leftmost place.
    const QList<Rect> r = Treemap::squarify({1, 3, 3}, Rect{0, 0, 7, 2});
    expectRect(r[1], {0, 0, 3, 2});
    expectRect(r[2], {3, 0, 3, 2});
    expectRect(r[0], {6, 0, 1, 2});
}

TEST(Treemap, PositiveValuesTileTheRectangleInProportion)
{
    // The seed is fixed, but the distribution's output may differ between standard libraries, so
    // the checks below hold for whatever values are drawn.
    std::mt19937_64 random(7);
    std::lognormal_distribution<double> size(3.0, 2.0);
    QList<double> values;
    for (int i = 0; i < 120; ++i)
        values.append(i % 11 == 0 ? -5.0 : (i % 13 == 0 ? 0.0 : size(random)));
    values[5] = values[6]; // some equal values too
    const Rect bounds{-50, 10, 300, 170};
    const QList<Rect> rects = Treemap::squarify(values, bounds);
    ASSERT_EQ(rects.size(), values.size());

    double total = 0;
    // Negative and zero values take no area, so they must stay out of the total that sets the
    // scale.
    for (double v : values)
        total += v > 0 ? v : 0;
    const double scale = bounds.width * bounds.height / total;
    const double eps = 1e-7;
    double covered = 0;
    for (qsizetype i = 0; i < rects.size(); ++i) {
        SCOPED_TRACE("index " + std::to_string(i));
        const Rect &a = rects[i];
        // Written as a negation so that NaN would count as having no tile too.
        if (!(values[i] > 0)) {
            EXPECT_EQ(a, Rect{});
            continue;
        }
        EXPECT_NEAR(a.width * a.height, values[i] * scale, 1e-9 * bounds.width * bounds.height);
        EXPECT_GE(a.x, bounds.x - eps);
        EXPECT_GE(a.y, bounds.y - eps);
        EXPECT_LE(a.x + a.width, bounds.x + bounds.width + eps);
        EXPECT_LE(a.y + a.height, bounds.y + bounds.height + eps);
        covered += a.width * a.height;
        for (qsizetype j = i + 1; j < rects.size(); ++j) {
            const Rect &b = rects[j];
            if (!(values[j] > 0))
                continue;
            // Tiles overlap only when both extents are positive; neighbours sharing an edge have
            // about zero in one direction, which eps absorbs.
            const double overlapW = std::min(a.x + a.width, b.x + b.width) - std::max(a.x, b.x);
            const double overlapH = std::min(a.y + a.height, b.y + b.height) - std::max(a.y, b.y);
            EXPECT_FALSE(overlapW > eps && overlapH > eps) << "overlaps index " << j;
        }
    }
    // Inside the bounds, without overlaps and with the full area covered, the tiles can leave no
    // gap.
    EXPECT_NEAR(covered, bounds.width * bounds.height, 1e-6);
}
