#include "Ferrowick/ui/Sparkline.h"

#include "Ferrowick/ui/Theme.h"

#include <QLinearGradient>
#include <QPainter>

#include <algorithm>
#include <cmath>

Sparkline::Sparkline(QWidget *parent) : QWidget(parent)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
}

Sparkline::Sparkline(const QList<double> &values, const std::optional<QList<double>> &secondary, const QColor &color,
                     const QColor &secondaryColor, std::optional<double> maxValue, QWidget *parent)
    : Sparkline(parent)
{
    values_ = values;
    secondary_ = secondary;
    color_ = color;
    secondaryColor_ = secondaryColor;
    maxValue_ = maxValue;
}

void Sparkline::setValues(const QList<double> &values)
{
    if (values == values_)
        return;
    values_ = values;
    update();
}

void Sparkline::setSecondary(const std::optional<QList<double>> &secondary)
{
    if (secondary == secondary_)
        return;
    secondary_ = secondary;
    update();
}

void Sparkline::setColor(const QColor &color)
{
    if (color == color_)
        return;
    color_ = color;
    update();
}

void Sparkline::setSecondaryColor(const QColor &color)
{
    if (color == secondaryColor_)
        return;
    secondaryColor_ = color;
    update();
}

void Sparkline::setMaxValue(std::optional<double> maxValue)
{
    if (maxValue == maxValue_)
        return;
    maxValue_ = maxValue;
    update();
}

double Sparkline::verticalTop(const QList<double> &values, const std::optional<QList<double>> &secondary,
                              std::optional<double> maxValue)
{
    if (maxValue)
        return *maxValue;
    double largest = -std::numeric_limits<double>::infinity();
    for (double v : values)
        largest = std::max(largest, v);
    if (secondary) {
        for (double v : *secondary)
            largest = std::max(largest, v);
    }
    return 1.15 * std::max(largest, 1.0);
}

double Sparkline::horizontalEnd(const QList<double> &values, const std::optional<QList<double>> &secondary)
{
    const qsizetype n = std::max(values.size(), secondary ? secondary->size() : qsizetype(0));
    return double(std::max<qsizetype>(n - 1, 1));
}

QPainterPath Sparkline::curve(const QList<QPointF> &pts)
{
    QPainterPath path;
    if (pts.isEmpty())
        return path;
    path.moveTo(pts[0]);
    const qsizetype n = pts.size();
    if (n == 1)
        return path;
    // Fritsch–Carlson tangents.
    QList<double> slope(n - 1), tangent(n);
    for (qsizetype i = 0; i + 1 < n; ++i) {
        const double dx = pts[i + 1].x() - pts[i].x();
        slope[i] = dx != 0 ? (pts[i + 1].y() - pts[i].y()) / dx : 0;
    }
    tangent[0] = slope[0];
    tangent[n - 1] = slope[n - 2];
    for (qsizetype i = 1; i + 1 < n; ++i)
        tangent[i] = (slope[i - 1] * slope[i] <= 0) ? 0 : (slope[i - 1] + slope[i]) / 2;
    for (qsizetype i = 0; i + 1 < n; ++i) {
        if (slope[i] == 0) {
            tangent[i] = tangent[i + 1] = 0;
            continue;
        }
        const double a = tangent[i] / slope[i], b = tangent[i + 1] / slope[i];
        const double h = a * a + b * b;
        if (h > 9) {
            const double t = 3 / std::sqrt(h);
            tangent[i] = t * a * slope[i];
            tangent[i + 1] = t * b * slope[i];
        }
    }
    for (qsizetype i = 0; i + 1 < n; ++i) {
        const double dx = (pts[i + 1].x() - pts[i].x()) / 3;
        path.cubicTo(QPointF(pts[i].x() + dx, pts[i].y() + tangent[i] * dx),
                     QPointF(pts[i + 1].x() - dx, pts[i + 1].y() - tangent[i + 1] * dx), pts[i + 1]);
    }
    return path;
}

void Sparkline::paintEvent(QPaintEvent *)
{
    const double top = verticalTop(values_, secondary_, maxValue_);
    const double end = horizontalEnd(values_, secondary_);
    if (!(top > 0))
        return; // an empty vertical domain draws nothing
    const QRectF area(rect());
    auto toPoint = [&](qsizetype i, double v) {
        return QPointF(area.left() + area.width() * double(i) / end, area.bottom() - area.height() * v / top);
    };
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setClipRect(area); // values above the top are cut off

    if (!values_.isEmpty()) {
        QList<QPointF> pts;
        for (qsizetype i = 0; i < values_.size(); ++i)
            pts << toPoint(i, values_[i]);
        const QPainterPath line = curve(pts);
        QPainterPath fill = line;
        fill.lineTo(pts.constLast().x(), area.bottom());
        fill.lineTo(pts.constFirst().x(), area.bottom());
        fill.closeSubpath();
        QLinearGradient gradient(area.topLeft(), area.bottomLeft());
        gradient.setColorAt(0, Theme::withOpacity(color_, 0.35));
        gradient.setColorAt(1, Theme::withOpacity(color_, 0.02));
        p.fillPath(fill, gradient);
        p.strokePath(line, QPen(color_, 1.6, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin));
    }
    if (secondary_ && !secondary_->isEmpty()) {
        QList<QPointF> pts;
        for (qsizetype i = 0; i < secondary_->size(); ++i)
            pts << toPoint(i, secondary_->at(i));
        QPen pen(secondaryColor_, 1.4, Qt::CustomDashLine, Qt::FlatCap, Qt::MiterJoin);
        pen.setDashPattern({3 / 1.4, 2 / 1.4}); // dash lengths count in pen widths
        p.strokePath(curve(pts), pen);
    }
}
