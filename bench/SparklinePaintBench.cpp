// What one sparkline of a vitals tile costs to paint: 90 readings over 330 by
// 36 pixels, its fill and its line, with the readings moving on one place at
// every pass. `jagged` is a busy processor's history (the line crosses the
// same rows again and again), `calm` a slowly rising one. `strokedWhole` is
// the line and fill handed to the painter as one path each, `oneStrip` our
// outline drawn in one piece, `strips` as the widget draws it. `widget` is the
// sparkline itself given the history pass by pass, as a vitals tile is: it
// keeps the pieces of its curve that only moved along.
#include "Ferrowick/ui/Sparkline.h"

#include "PageBenchMain.h"

#include <QImage>
#include <QLinearGradient>
#include <QPainter>

#include <cmath>

namespace {

enum class Way { strokedWhole, oneStrip, strips };

QList<QPointF> history(int pass, bool jagged)
{
    QList<QPointF> points;
    for (int i = 0; i < 90; ++i) {
        const int k = i + pass;
        const double v = jagged ? ((k * 7) % 11) / 11.0 : 0.5 + 0.3 * std::sin(k / 15.0);
        points << QPointF(330.0 * i / 89, 36 - 30 * v);
    }
    return points;
}

void paintOne(benchmark::State &state, bool jagged, Way way)
{
    QImage image(330, 36, QImage::Format_ARGB32_Premultiplied);
    QLinearGradient gradient(0, 0, 0, 36);
    gradient.setColorAt(0, QColor(10, 132, 255, 90));
    gradient.setColorAt(1, QColor(10, 132, 255, 5));
    const QPen pen(QColor(10, 132, 255), 1.6, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin);
    int pass = 0;
    for (auto _ : state) {
        image.fill(Qt::transparent);
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        const QPainterPath curve = Sparkline::curve(history(++pass, jagged));
        if (way == Way::strokedWhole) {
            QPainterPath fill = curve;
            fill.lineTo(330, 36);
            fill.lineTo(0, 36);
            fill.closeSubpath();
            p.fillPath(fill, gradient);
            p.strokePath(curve, pen);
        } else {
            Sparkline::paintSeries(p, curve.toSubpathPolygons().value(0), QBrush(gradient), 36, pen,
                                   way == Way::strips ? Sparkline::stripWidth : 1e4);
        }
    }
}
BENCHMARK_CAPTURE(paintOne, jagged_strokedWhole, true, Way::strokedWhole)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(paintOne, jagged_oneStrip, true, Way::oneStrip)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(paintOne, jagged_strips, true, Way::strips)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(paintOne, calm_strokedWhole, false, Way::strokedWhole)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(paintOne, calm_oneStrip, false, Way::oneStrip)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(paintOne, calm_strips, false, Way::strips)->Unit(benchmark::kMicrosecond);

void paintWidget(benchmark::State &state, bool jagged)
{
    Sparkline line({}, std::nullopt, QColor(10, 132, 255), QColor(175, 82, 222), 1.0);
    line.resize(330, 36);
    QImage image(line.size(), QImage::Format_ARGB32_Premultiplied);
    int pass = 0;
    for (auto _ : state) {
        QList<double> values;
        for (const QPointF &point : history(++pass, jagged))
            values << (36 - point.y()) / 30;
        line.setValues(values);
        image.fill(Qt::transparent);
        line.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    }
}
BENCHMARK_CAPTURE(paintWidget, jagged, true)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(paintWidget, calm, false)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char **argv) { return runPageBenchmarks(argc, argv); }
