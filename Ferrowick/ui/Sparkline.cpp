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

namespace {

// Fritsch–Carlson tangents of the monotone cubic through points `dx` apart
// at heights `ys`, so the curve never overshoots the data.
QList<double> tangents(const QList<double> &ys, const QList<double> &dx)
{
    const qsizetype n = ys.size();
    QList<double> slope(n - 1), tangent(n);
    for (qsizetype i = 0; i + 1 < n; ++i)
        slope[i] = dx[i] != 0 ? (ys[i + 1] - ys[i]) / dx[i] : 0;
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
    return tangent;
}

// The cubic from (x0, y0) to (x1, y1) leaving and arriving with slopes t0, t1.
void cubic(QPainterPath &path, QPointF from, QPointF to, double t0, double t1)
{
    const double dx = (to.x() - from.x()) / 3;
    path.cubicTo(QPointF(from.x() + dx, from.y() + t0 * dx), QPointF(to.x() - dx, to.y() - t1 * dx), to);
}

} // namespace

QPainterPath Sparkline::curve(const QList<QPointF> &pts)
{
    QPainterPath path;
    if (pts.isEmpty())
        return path;
    path.moveTo(pts[0]);
    const qsizetype n = pts.size();
    if (n == 1)
        return path;
    QList<double> ys, dx;
    ys.reserve(n);
    dx.reserve(n);
    for (qsizetype i = 0; i < n; ++i) {
        ys << pts[i].y();
        if (i + 1 < n)
            dx << pts[i + 1].x() - pts[i].x();
    }
    const QList<double> tangent = tangents(ys, dx);
    for (qsizetype i = 0; i + 1 < n; ++i)
        cubic(path, pts[i], pts[i + 1], tangent[i], tangent[i + 1]);
    return path;
}

QPolygonF Sparkline::traced(const QList<qreal> &ys, qreal left, qreal step, Trace &trace)
{
    const qsizetype n = ys.size();
    if (n == 0)
        return {};
    if (n == 1)
        return QPolygonF{QPointF(left, ys[0])};
    const QList<double> tangent = tangents(ys, QList<double>(n - 1, step));
    // How many places the readings moved along since the last paint: the
    // first of the old pieces that lies where the second new one does.
    const QList<Piece> &old = trace.pieces;
    qsizetype moved = -1;
    if (trace.step == step && n > 2) {
        for (qsizetype s = 0; s + 1 < old.size() && s <= n; ++s)
            if (old[s + 1].y0 == ys[1] && old[s + 1].y1 == ys[2]) {
                moved = s;
                break;
            }
    }
    // The pieces not found again flattened together, each its own subpath
    // from x = 0. A piece found again has the same ends and slopes.
    QList<Piece> pieces(n - 1);
    QList<qsizetype> fresh;
    QPainterPath path;
    for (qsizetype i = 0; i + 1 < n; ++i) {
        Piece &piece = pieces[i];
        piece = {ys[i], ys[i + 1], tangent[i], tangent[i + 1], {}};
        if (const qsizetype at = i + moved; moved >= 0 && at < old.size()) {
            const Piece &was = old[at];
            if (was.y0 == piece.y0 && was.y1 == piece.y1 && was.t0 == piece.t0 && was.t1 == piece.t1) {
                piece.points = was.points;
                continue;
            }
        }
        path.moveTo(0, piece.y0);
        cubic(path, QPointF(0, piece.y0), QPointF(step, piece.y1), piece.t0, piece.t1);
        fresh << i;
    }
    if (!fresh.isEmpty()) {
        const QList<QPolygonF> flat = path.toSubpathPolygons();
        for (qsizetype k = 0; k < fresh.size(); ++k)
            pieces[fresh[k]].points = flat.value(k).mid(1);
    }
    trace.step = step;
    trace.pieces = pieces;

    QPolygonF line;
    qsizetype size = 1;
    for (const Piece &piece : std::as_const(pieces))
        size += piece.points.size();
    line.reserve(size);
    line << QPointF(left, ys[0]);
    for (qsizetype i = 0; i + 1 < n; ++i) {
        const qreal x = left + qreal(i) * step;
        for (const QPointF &point : pieces[i].points)
            line << QPointF(x + point.x(), point.y());
    }
    return line;
}

namespace {

// The outline of a line of width 2 × `half` along `line`: mitred where it
// turns, bevelled where a mitre would reach out further than a pen width
// twice over (as a mitre-joined pen does), cut square at both ends.
QPolygonF ribbon(const QPolygonF &line, qreal half)
{
    const qsizetype n = line.size();
    QPolygonF left, right;
    left.reserve(n + 8);
    right.reserve(n + 8);
    auto normal = [&](qsizetype from) {
        const QPointF d = line[from + 1] - line[from];
        const qreal length = std::hypot(d.x(), d.y());
        return length > 0 ? QPointF(-d.y() / length, d.x() / length) : QPointF();
    };
    QPointF before = normal(0);
    for (qsizetype i = 0; i < n; ++i) {
        const QPointF after = i + 1 < n ? normal(i) : before;
        const QPointF sum = before + after;
        // 1 + cos of the turn; the mitre reaches half / cos(turn / 2).
        const qreal d = QPointF::dotProduct(sum, before);
        if (d >= 2.0 / 16) {
            const QPointF offset = sum / d * half;
            left << line[i] + offset;
            right << line[i] - offset;
        } else {
            left << line[i] + before * half << line[i] + after * half;
            right << line[i] - before * half << line[i] - after * half;
        }
        before = after;
    }
    for (qsizetype i = right.size() - 1; i >= 0; --i)
        left << right[i];
    return left;
}

} // namespace

void Sparkline::paintSeries(QPainter &painter, const QPolygonF &line, const std::optional<QBrush> &fill, qreal bottom,
                            const QPen &pen, qreal stripWidth)
{
    const qsizetype n = line.size();
    if (n < 2)
        return;
    painter.save();
    const QRectF outer = painter.hasClipping() ? painter.clipBoundingRect() : QRectF();
    // Far enough out that a strip's piece of the line has no end (nor a
    // mitre of a point outside) within the strip itself.
    const qreal margin = 4 * std::max<qreal>(pen.widthF(), 1);
    const bool solid = pen.style() == Qt::SolidLine;
    const int first = int(std::floor(line.first().x())), last = int(std::ceil(line.last().x()));
    if (fill) {
        // The fill's one slanted edge lies under the line, which covers it
        // by more than a pixel's width: filled without antialiasing, in one
        // piece, it looks the same at a fraction of the cost.
        QPolygonF area = line;
        area << QPointF(line.last().x(), bottom) << QPointF(line.first().x(), bottom);
        const bool smooth = painter.testRenderHint(QPainter::Antialiasing);
        painter.setRenderHint(QPainter::Antialiasing, false);
        painter.setPen(Qt::NoPen);
        painter.setBrush(*fill);
        painter.drawPolygon(area);
        painter.setRenderHint(QPainter::Antialiasing, smooth);
    }
    qsizetype from = 0;
    qreal travelled = 0; // the length of the line up to `from`
    for (int x0 = first; x0 < last; x0 += int(stripWidth)) {
        const int x1 = std::min(last, x0 + int(stripWidth));
        while (from + 1 < n && line[from + 1].x() <= x0 - margin) {
            travelled += std::hypot(line[from + 1].x() - line[from].x(), line[from + 1].y() - line[from].y());
            ++from;
        }
        qsizetype to = from;
        while (to + 1 < n && line[to].x() < x1 + margin)
            ++to;
        const QPolygonF piece = line.mid(from, to - from + 1);
        // Whole pixel columns, so strips meet without a seam. The first and
        // the last strip are open outwards, for the flat ends.
        QRectF strip(QPointF(x0 == first ? -1e6 : x0, -1e6), QPointF(x1 == last ? 1e6 : x1, 1e6));
        if (!outer.isNull())
            strip &= outer;
        painter.setClipRect(strip);
        if (solid) {
            painter.setPen(Qt::NoPen);
            painter.setBrush(pen.brush());
            painter.drawPolygon(ribbon(piece, pen.widthF() / 2), Qt::WindingFill);
        } else {
            // The dashes go on where the previous strip's left off.
            QPen dashed = pen;
            dashed.setDashOffset(pen.dashOffset() + travelled / pen.widthF());
            painter.setPen(dashed);
            painter.setBrush(Qt::NoBrush);
            painter.drawPolyline(piece);
        }
    }
    painter.restore();
}

void Sparkline::paintEvent(QPaintEvent *)
{
    const double top = verticalTop(values_, secondary_, maxValue_);
    const double end = horizontalEnd(values_, secondary_);
    if (!(top > 0))
        return; // an empty vertical domain draws nothing
    const QRectF area(rect());
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setClipRect(area); // values above the top are cut off

    // The readings stand `step` apart: the curve is kept in pieces between
    // neighbours (see traced()), so readings moved one place along reuse
    // all but the pieces at the ends.
    const qreal step = area.width() / end;
    auto line = [&](const QList<double> &values, Trace &trace) {
        QList<qreal> ys(values.size());
        for (qsizetype i = 0; i < values.size(); ++i)
            ys[i] = area.bottom() - area.height() * values[i] / top;
        return traced(ys, area.left(), step, trace);
    };
    // Qt's antialiasing rasterizer keeps each pixel row's cells in a list
    // sorted by column, so an outline that crosses the same rows again and
    // again, as a jagged history does, costs about the square of its length.
    // Drawn in narrow strips of whole columns, each row holds a strip's
    // worth: the same pixels at a half to a third of the cost.
    if (!values_.isEmpty()) {
        QLinearGradient gradient(area.topLeft(), area.bottomLeft());
        gradient.setColorAt(0, Theme::withOpacity(color_, 0.35));
        gradient.setColorAt(1, Theme::withOpacity(color_, 0.02));
        paintSeries(p, line(values_, trace_), QBrush(gradient), area.bottom(),
                    QPen(color_, 1.6, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin), stripWidth);
    }
    if (secondary_ && !secondary_->isEmpty()) {
        QPen pen(secondaryColor_, 1.4, Qt::CustomDashLine, Qt::FlatCap, Qt::MiterJoin);
        pen.setDashPattern({3 / 1.4, 2 / 1.4}); // dash lengths count in pen widths
        paintSeries(p, line(*secondary_, secondaryTrace_), std::nullopt, area.bottom(), pen, stripWidth);
    }
}
