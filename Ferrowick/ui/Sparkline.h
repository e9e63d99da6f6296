#pragma once

#include <QBrush>
#include <QColor>
#include <QList>
#include <QPainterPath>
#include <QPen>
#include <QPolygonF>
#include <QWidget>
#include <optional>

class QPainter;

// A small chart without axes: the recent history of one measurement as a
// smoothed line over a faded fill, optionally a second one as a dashed line
// on the same scales. It repaints only when one of its inputs changes, and
// keeps the curve it last drew: when the readings move along by one, only
// the pieces of curve that are new are worked out again.
class Sparkline : public QWidget {
    Q_OBJECT
public:
    explicit Sparkline(QWidget *parent = nullptr);
    Sparkline(const QList<double> &values, const std::optional<QList<double>> &secondary, const QColor &color,
              const QColor &secondaryColor, std::optional<double> maxValue, QWidget *parent = nullptr);

    const QList<double> &values() const { return values_; }
    void setValues(const QList<double> &values);
    const std::optional<QList<double>> &secondary() const { return secondary_; }
    void setSecondary(const std::optional<QList<double>> &secondary);
    void setColor(const QColor &color);
    void setSecondaryColor(const QColor &color);
    std::optional<double> maxValue() const { return maxValue_; }
    void setMaxValue(std::optional<double> maxValue);

    // The top of the vertical scale (its bottom is 0).
    static double verticalTop(const QList<double> &values, const std::optional<QList<double>> &secondary,
                              std::optional<double> maxValue);
    // The right end of the horizontal scale (its left end is 0).
    static double horizontalEnd(const QList<double> &values, const std::optional<QList<double>> &secondary);
    // The smooth curve through the points (monotone cubic, so it never
    // overshoots the data), shared by every line and fill.
    static QPainterPath curve(const QList<QPointF> &points);
    // Fills under `line` (points from left to right) down to `bottom` with
    // `fill`, when given, and draws `line` over it with `pen`, in vertical
    // strips of about `stripWidth` pixels: see paintEvent() for why.
    static void paintSeries(QPainter &painter, const QPolygonF &line, const std::optional<QBrush> &fill, qreal bottom,
                            const QPen &pen, qreal stripWidth);
    static constexpr qreal stripWidth = 32;

    QSize sizeHint() const override { return {120, 36}; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    // The flattened curve between two neighbouring readings, placed as if
    // the first lay at x = 0: the same readings `step` apart give the same
    // piece wherever they stand, so the pieces of a history that moved one
    // place along are found again instead of being worked out anew.
    struct Piece {
        qreal y0, y1, t0, t1; // the ends' heights and the curve's slopes there
        QPolygonF points;     // from the one after the first to the last
    };
    struct Trace {
        qreal step = 0;
        QList<Piece> pieces;
    };
    // The line through `ys` (pixel heights, `step` apart from `left` on),
    // reusing the pieces `trace` holds from the last paint and keeping the
    // new ones there.
    static QPolygonF traced(const QList<qreal> &ys, qreal left, qreal step, Trace &trace);

    QList<double> values_;
    std::optional<QList<double>> secondary_;
    QColor color_ = Qt::blue;
    QColor secondaryColor_ = QColor(175, 82, 222);
    std::optional<double> maxValue_;
    Trace trace_, secondaryTrace_;
};
