#include "Ferrowick/ui/Sparkline.h"
#include "common/Table.h"

#include <QPainter>

#include <cmath>
#include <functional>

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
}

namespace {
// What the sparkline paints, on a transparent picture.
QImage paint(Sparkline &line)
{
    QImage image(line.size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    line.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    return image;
}
} // namespace

TEST(Sparkline, DrawsTheLineOverItsFadedFill)
{
    // 0, 0.5 and 1 on a scale topped at 1: from the bottom-left corner
    // through the middle to the top-right corner.
    Sparkline line({0, 0.5, 1}, std::nullopt, Qt::red, Qt::blue, 1.0);
    line.resize(101, 41);
    const QImage shot = paint(line);
    const QColor onLine = shot.pixelColor(50, 20);
    EXPECT_GT(onLine.alpha(), 200);
    EXPECT_GT(onLine.red(), 200);
    EXPECT_LT(onLine.green(), 60);
    EXPECT_EQ(shot.pixelColor(50, 4).alpha(), 0); // above the line: nothing
    // Under the line, the fill: red, and fainter towards the bottom.
    const QColor high = shot.pixelColor(80, 12), low = shot.pixelColor(80, 38);
    EXPECT_GT(high.alpha(), 0);
    EXPECT_GT(high.alpha(), low.alpha());
    EXPECT_GT(high.red(), high.blue());

    // A dashed second series in its own colour; an empty chart draws nothing.
    Sparkline two({0, 0}, QList<double>{0.5, 0.5}, Qt::red, Qt::blue, 1.0);
    two.resize(101, 41);
    const QImage dashed = paint(two);
    int blue = 0, gaps = 0;
    for (int x = 0; x < 101; ++x) {
        const QColor c = dashed.pixelColor(x, 20);
        (c.alpha() > 100 && c.blue() > 150 ? blue : gaps)++;
    }
    EXPECT_GT(blue, 30);
    EXPECT_GT(gaps, 10);
    Sparkline empty;
    empty.resize(100, 36);
    const QImage nothing = paint(empty);
    for (int y = 0; y < nothing.height(); ++y)
        for (int x = 0; x < nothing.width(); ++x)
            ASSERT_EQ(qAlpha(nothing.pixel(x, y)), 0);
}

TEST(Sparkline, StripsPaintTheSamePixelsAsOneStroke)
{
    // A jagged history, a line through it, the fill, and a dashed second
    // series: drawn in strips, the picture must be the one drawn whole, with
    // no seam where two strips meet and the dashes in step across them.
    QList<QPointF> jagged, gentle;
    for (int i = 0; i < 90; ++i) {
        jagged << QPointF(333.0 * i / 89, 4 + 30 * (((i * 7) % 11) / 11.0));
        gentle << QPointF(333.0 * i / 89, 20 + 10 * std::sin(i / 9.0));
    }
    QLinearGradient gradient(0, 0, 0, 36);
    gradient.setColorAt(0, QColor(255, 0, 0, 90));
    gradient.setColorAt(1, QColor(255, 0, 0, 5));
    QPen dashed(Qt::blue, 1.4, Qt::CustomDashLine, Qt::FlatCap, Qt::MiterJoin);
    dashed.setDashPattern({3 / 1.4, 2 / 1.4});
    auto draw = [&](qreal stripWidth) {
        QImage image(340, 40, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        p.setClipRect(QRect(0, 0, 340, 36));
        Sparkline::paintSeries(p, Sparkline::curve(jagged).toSubpathPolygons().value(0), QBrush(gradient), 36,
                               QPen(Qt::red, 1.6, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin), stripWidth);
        Sparkline::paintSeries(p, Sparkline::curve(gentle).toSubpathPolygons().value(0), std::nullopt, 36, dashed,
                               stripWidth);
        return image;
    };
    const QImage whole = draw(1e4), strips = draw(Sparkline::stripWidth);
    int largest = 0, painted = 0;
    for (int y = 0; y < whole.height(); ++y) {
        for (int x = 0; x < whole.width(); ++x) {
            const QRgb a = whole.pixel(x, y), b = strips.pixel(x, y);
            painted += qAlpha(a) > 0;
            largest = std::max({largest, std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)),
                                std::abs(qBlue(a) - qBlue(b)), std::abs(qAlpha(a) - qAlpha(b))});
        }
    }
    EXPECT_GT(painted, 3000);
    EXPECT_LE(largest, 2) << "strips differ from the whole picture";
    for (int y = 36; y < strips.height(); ++y) // nothing below the painter's clip
        for (int x = 0; x < strips.width(); ++x)
            ASSERT_EQ(qAlpha(strips.pixel(x, y)), 0);
}

TEST(Sparkline, TheFillLooksAntialiasedUnderTheLine)
{
    // The fill is drawn without antialiasing, as it is far cheaper: its one
    // slanted edge must stay hidden under the line, so that the picture is
    // the one an antialiased fill beneath the same line gives.
    QList<QPointF> jagged;
    for (int i = 0; i < 90; ++i)
        jagged << QPointF(333.0 * i / 89, 4 + 30 * (((i * 7) % 11) / 11.0));
    const QPolygonF line = Sparkline::curve(jagged).toSubpathPolygons().value(0);
    QLinearGradient gradient(0, 0, 0, 36);
    gradient.setColorAt(0, QColor(10, 132, 255, 90));
    gradient.setColorAt(1, QColor(10, 132, 255, 5));
    const QPen pen(QColor(10, 132, 255), 1.6, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin);
    QImage reference(340, 40, QImage::Format_ARGB32_Premultiplied), ours = reference;
    reference.fill(Qt::white);
    ours.fill(Qt::white);
    {
        QPainter p(&reference);
        p.setRenderHint(QPainter::Antialiasing);
        QPolygonF area = line;
        area << QPointF(line.last().x(), 36) << QPointF(line.first().x(), 36);
        p.setPen(Qt::NoPen);
        p.setBrush(gradient);
        p.drawPolygon(area);
        Sparkline::paintSeries(p, line, std::nullopt, 36, pen, Sparkline::stripWidth);
    }
    {
        QPainter p(&ours);
        p.setRenderHint(QPainter::Antialiasing);
        Sparkline::paintSeries(p, line, QBrush(gradient), 36, pen, Sparkline::stripWidth);
    }
    int largest = 0;
    for (int y = 0; y < ours.height(); ++y) {
        for (int x = 0; x < ours.width(); ++x) {
            const QRgb a = reference.pixel(x, y), b = ours.pixel(x, y);
            largest = std::max(
                {largest, std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)), std::abs(qBlue(a) - qBlue(b))});
        }
    }
    EXPECT_LE(largest, 2);
}

// A sparkline keeps the pieces of its curve between paints and reuses them as
// its readings move along. Fed a history pass by pass, growing and then
// sliding (one or more readings at a time, its scale moving or fixed), it
// paints the very picture of a sparkline given the last readings at once.
TEST(Sparkline, ReadingsMovedAlongPaintAsIfDrawnAfresh)
{
    struct Row {
        const char *name;
        std::function<double(int)> reading;
        std::optional<double> maxValue;
        int by;         // readings that arrive at each pass
        bool secondary; // a dashed second series beside it
        QSize size;
    };
    const std::vector<Row> rows{
        {"jagged, fixed top", [](int k) { return ((k * 7) % 11) / 11.0; }, 1.0, 1, false, {330, 36}},
        {"calm, its own top", [](int k) { return 40 + 30 * std::sin(k / 15.0); }, std::nullopt, 1, false, {331, 46}},
        {"flat with spikes", [](int k) { return k % 23 == 0 ? 0.9 : 0.1; }, 1.0, 1, false, {200, 36}},
        {"rising, its top moving", [](int k) { return 2.0 * k; }, std::nullopt, 1, false, {330, 36}},
        {"two at a time", [](int k) { return ((k * 5) % 13) / 13.0; }, 1.0, 2, false, {330, 36}},
        {"with a second series", [](int k) { return 100 + 80 * std::sin(k / 7.0); }, std::nullopt, 1, true, {257, 40}},
    };
    constexpr int window = 90;
    TestTable::forEach<Row>(rows, [&](const Row &row) {
        auto history = [&](int last, int offset) {
            QList<double> values;
            for (int k = std::max(0, last - window); k < last; ++k)
                values << row.reading(k + offset);
            return values;
        };
        auto shown = [&](Sparkline &line, int last) {
            line.setValues(history(last, 0));
            if (row.secondary)
                line.setSecondary(history(last, 1000));
            return paint(line);
        };
        Sparkline moving({}, std::nullopt, QColor(10, 132, 255), QColor(175, 82, 222), row.maxValue);
        moving.resize(row.size);
        int last = 0;
        for (int pass = 0; pass < 130; ++pass)
            shown(moving, last += row.by);
        Sparkline afresh({}, std::nullopt, QColor(10, 132, 255), QColor(175, 82, 222), row.maxValue);
        afresh.resize(row.size);
        EXPECT_EQ(paint(moving), shown(afresh, last));
        // A new size draws afresh too.
        moving.resize(row.size - QSize(40, 0));
        afresh.resize(moving.size());
        EXPECT_EQ(paint(moving), paint(afresh)) << "resized";
    });
}
