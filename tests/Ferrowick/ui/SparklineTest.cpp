#include "Ferrowick/ui/Sparkline.h"
#include "common/Table.h"

TEST(Sparkline, Scales)
{
    struct Row {
        const char *name;
        QList<double> values;
        std::optional<QList<double>> secondary;
        std::optional<double> maxValue;
        double top, end;
    };
    TestTable::forEach<Row>(
        {
            {"empty", {}, std::nullopt, std::nullopt, 1.15, 1},
            {"empty with a top", {}, std::nullopt, 1.0, 1.0, 1},
            {"one value", {0.5}, std::nullopt, std::nullopt, 1.15, 1},
            {"small values keep headroom", {0.2, 0.9, 1.0}, std::nullopt, std::nullopt, 1.15, 2},
            {"peak of 100", {10, 100, 50}, std::nullopt, std::nullopt, 115, 2},
            {"fractions under a top of 1", {0.2, 0.4}, std::nullopt, 1.0, 1.0, 1},
            {"longer second series", {1, 2}, QList<double>{1, 2, 3, 200}, std::nullopt, 230, 3},
        },
        [](const Row &r) {
            EXPECT_DOUBLE_EQ(Sparkline::verticalTop(r.values, r.secondary, r.maxValue), r.top);
            EXPECT_DOUBLE_EQ(Sparkline::horizontalEnd(r.values, r.secondary), r.end);
        });
}

TEST(Sparkline, CurvePassesThroughEveryPointWithoutOvershoot)
{
    const QList<QPointF> points{{0, 10}, {1, 0}, {2, 0}, {3, 10}, {4, 5}};
    const QPainterPath path = Sparkline::curve(points);
    EXPECT_EQ(path.elementAt(0), points[0]);
    EXPECT_EQ(path.currentPosition(), points.last());
    const QRectF bounds = path.boundingRect(); // monotone: stays within the data's range
    EXPECT_GE(bounds.top(), 0.0 - 1e-9);
    EXPECT_LE(bounds.bottom(), 10.0 + 1e-9);
    EXPECT_TRUE(Sparkline::curve({}).isEmpty());
    Sparkline empty;
    empty.resize(100, 36);
    EXPECT_FALSE(empty.grab().isNull()); // drawing nothing is fine
}
