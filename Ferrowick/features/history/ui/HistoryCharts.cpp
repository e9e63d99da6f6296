/*
 * Draws the two memory charts of the history page, total use and use by app, with a vertical rule
 * and a floating read-out that follow the pointer. Each setData stores its data, sets the shared
 * axes through setTimeline, refills the line series, then places the read-out and repaints.
 * Pointer moves become dates that go out through hover_; the rule moves only when setHoverDate is
 * called. The base class snaps that date to a point of total_ and draws the rule, while
 * readoutRows and drawMarks supply what differs between the charts. Marks painted by hand stay
 * aligned with the series because positionOf uses the limits recorded by setTimeline.
 */
#include "Ferrowick/features/history/ui/HistoryCharts.h"

#include "Ferrowick/ui/SystemStyle.h"
#include "Ferrowick/ui/Theme.h"
#include "Format/Format.h"

#include <QAreaSeries>
#include <QDateTime>
#include <QDateTimeAxis>
#include <QGraphicsLayout>
#include <QLegend>
#include <QLegendMarker>
#include <QLineSeries>
#include <QMouseEvent>
#include <QPainter>
#include <QScatterSeries>
#include <QValueAxis>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

constexpr int rowSpacing = 3;
constexpr int dotSide = 7;
constexpr int dotGap = 6;
// The least space between label and value; sizeHint reserves it and paintEvent keeps it when it
// shortens a label, so both must use the same spacing constants.
constexpr int minValueGap = 12;

QFont readoutTimeFont()
{
    QFont f = SystemStyle::caption();
    f.setWeight(QFont::DemiBold);
    return f;
}

// The date-time axis counts in milliseconds since 1970, so x values and the xMin_ and xMax_ limits
// are all in that unit.
double toMs(Core::Date d) { return d.secondsSince1970 * 1000.0; }

QString gbText(double gb, int decimals) { return gigabyteValueString(gb, decimals); }

QColor blue() { return HistoryRules::palette().at(0); }
QColor red() { return HistoryRules::palette().at(4); }

QList<QPointF> toPoints(const QList<HistoryRules::SeriesPoint> &series)
{
    QList<QPointF> points;
    points.reserve(series.size());
    for (const auto &[t, gb] : series)
        points << QPointF(toMs(t), gb);
    return points;
}

// The rule's stroke: the secondary style at 60 % opacity.
QPen rulePen(const QPalette &palette) { return QPen(Theme::withOpacity(Theme::secondary(palette), 0.6), 1); }

} // namespace

// --- Read-out ---

HistoryReadout::HistoryReadout(QWidget *parent) : QWidget(parent)
{
    // The box may lie over the chart; if it took mouse events, the chart would get a leave event
    // and the hover would be lost under the pointer.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    hide();
}

// The box's size depends on its text, so new content needs a resize as well as a repaint. Equal
// content returns early, as happens while the pointer moves about near one sample.
void HistoryReadout::set(Core::Date date, const QList<HistoryRules::ReadoutRow> &rows)
{
    if (date == date_ && rows == rows_)
        return;
    date_ = date;
    rows_ = rows;
    resize(sizeHint());
    update();
}

// The width is that of the widest line, time or row, plus padding and never below minWidth. Each
// row adds rowSpacing and one caption height, the same steps by which paintEvent advances y;
// change both together or the last row is cut off.
QSize HistoryReadout::sizeHint() const
{
    const QFontMetrics time(readoutTimeFont());
    const QFontMetrics caption(SystemStyle::caption());
    int width = time.horizontalAdvance(HistoryRules::timeText(date_));
    for (const auto &row : rows_) {
        width = std::max(width, dotSide + dotGap + caption.horizontalAdvance(row.label) + minValueGap +
                                    caption.horizontalAdvance(gbText(row.gb, 2)));
    }
    const int height = time.height() + int(rows_.size()) * (rowSpacing + caption.height());
    return {std::max(minWidth, width + 2 * padding), height + 2 * padding};
}

void HistoryReadout::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const bool dark = Theme::isDark(palette());
    // The half-pixel inset puts the 1-pixel outline on pixel centres, so it is sharp and not
    // clipped at the widget's edge.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    p.setPen(QPen(Theme::withOpacity(Theme::primary(palette()), 0.12), 1));
    p.setBrush(dark ? QColor(40, 41, 46, 236) : QColor(250, 250, 252, 236));
    p.drawPath(Theme::roundedRect(box, 8));

    const QFont timeFont = readoutTimeFont();
    const QFont caption = SystemStyle::caption();
    const QFontMetrics timeMetrics(timeFont), captionMetrics(caption);
    int y = padding;
    p.setFont(timeFont);
    p.setPen(Theme::primary(palette()));
    p.drawText(QRect(padding, y, width() - 2 * padding, timeMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
               HistoryRules::timeText(date_));
    y += timeMetrics.height();
    p.setFont(caption);
    for (const auto &row : rows_) {
        y += rowSpacing;
        const QRect line(padding, y, width() - 2 * padding, captionMetrics.height());
        p.setPen(Qt::NoPen);
        p.setBrush(row.colour);
        p.drawEllipse(QRectF(line.left(), line.center().y() - dotSide / 2.0 + 0.5, dotSide, dotSide));
        const QString value = gbText(row.gb, 2);
        const int valueWidth = captionMetrics.horizontalAdvance(value);
        const int labelLeft = line.left() + dotSide + dotGap;
        // Computed from the width because QRect::right() is one less than left plus width.
        const int right = line.left() + line.width();
        // The value is given its full width first and the label what remains, shortened with an
        // ellipsis; the floor of 0 avoids a negative width in a narrow box.
        const int labelWidth = std::max(0, right - valueWidth - minValueGap - labelLeft);
        p.setPen(Theme::primary(palette()));
        p.drawText(QRect(labelLeft, line.top(), labelWidth, line.height()), Qt::AlignLeft | Qt::AlignVCenter,
                   captionMetrics.elidedText(row.label, Qt::ElideRight, labelWidth));
        p.drawText(QRect(right - valueWidth, line.top(), valueWidth, line.height()), Qt::AlignRight | Qt::AlignVCenter,
                   value);
        y += captionMetrics.height();
    }
}

// --- Shared chart ---

HistoryChart::HistoryChart(QWidget *parent) : QChartView(parent)
{
    setRenderHint(QPainter::Antialiasing);
    setFrameShape(QFrame::NoFrame);
    setStyleSheet(QStringLiteral("QGraphicsView { background: transparent; border: none; }"));
    // Without tracking, Qt reports moves only while a button is held. A graphics view receives its
    // mouse events through the viewport, so that needs tracking too.
    setMouseTracking(true);
    viewport()->setMouseTracking(true);
    setRubberBand(QChartView::NoRubberBand);
    QChart *c = chart();
    c->setBackgroundVisible(false);
    c->setPlotAreaBackgroundVisible(false);
    c->setMargins(QMargins(4, 4, 8, 4));
    c->layout()->setContentsMargins(0, 0, 0, 0);
    c->setBackgroundRoundness(0);
    c->setAnimationOptions(QChart::NoAnimation);
    c->legend()->hide();

    xAxis_ = new QDateTimeAxis;
    xAxis_->setFormat(HistoryRules::timeFormat());
    xAxis_->setTickCount(6);
    yAxis_ = new QValueAxis;
    yAxis_->setLabelFormat(QStringLiteral("%.0f GB"));
    // The chart owns the axes from here on. They must be added before the derived constructors
    // attach series to them.
    c->addAxis(xAxis_, Qt::AlignBottom);
    c->addAxis(yAxis_, Qt::AlignLeft);
    styleAxes();
    readout_ = new HistoryReadout(this);
}

// Axes and legend hold copies of the palette's colours, so this runs again on each palette change.
void HistoryChart::styleAxes()
{
    const QColor secondary = Theme::secondary(palette());
    const QColor grid = Theme::withOpacity(Theme::primary(palette()), 0.08);
    for (QAbstractAxis *axis : {static_cast<QAbstractAxis *>(xAxis_), static_cast<QAbstractAxis *>(yAxis_)}) {
        axis->setLabelsFont(SystemStyle::caption());
        axis->setLabelsColor(secondary);
        axis->setLinePenColor(grid);
        axis->setGridLineColor(grid);
        axis->setTitleVisible(false);
    }
    chart()->legend()->setLabelColor(Theme::primary(palette()));
    chart()->legend()->setFont(SystemStyle::caption());
}

// Moves the read-out to another widget, or back to the chart for null. A child is clipped to its
// parent, so a larger host gives it room above the chart. The host must be an ancestor of the
// chart, as mapTo requires. Qt hides a widget on setParent; placeReadout shows it again if there
// is a rule.
void HistoryChart::setReadoutParent(QWidget *parent)
{
    if (!readout_)
        return;
    readoutParent_ = parent;
    readout_->setParent(parent ? parent : this);
    placeReadout();
}

// Takes the time range from the first and last points, so `total` must be in time order. An empty
// series gets the range 0 to 1, which keeps the division in positionOf valid.
void HistoryChart::setTimeline(const QList<HistoryRules::SeriesPoint> &total, double yMax)
{
    total_ = total;
    if (total_.isEmpty()) {
        xMin_ = 0;
        xMax_ = 1;
    } else {
        xMin_ = toMs(total_.first().first);
        xMax_ = toMs(total_.last().first);
        // A single point at 1,000,000 ms gives the range 970,000 to 1,030,000 instead of one of
        // zero width.
        if (!(xMax_ > xMin_)) { // one instant: half a minute either side
            xMin_ -= 30000;
            xMax_ += 30000;
        }
    }
    xAxis_->setRange(QDateTime::fromMSecsSinceEpoch(qint64(xMin_)), QDateTime::fromMSecsSinceEpoch(qint64(xMax_)));
    // Leaves 4 % of headroom: a top of 50 asks for 52 before the rounding below.
    yAxis_->setRange(0, yMax > 0 ? yMax * 1.04 : 1);
    yAxis_->applyNiceNumbers();
    // Read back after applyNiceNumbers, which may have widened the range; using the requested
    // maximum would put hand-drawn marks off the plotted lines.
    yMax_ = yAxis_->max() > 0 ? yAxis_->max() : 1;
}

void HistoryChart::setHoverDate(std::optional<Core::Date> date)
{
    if (date == hoverDate_)
        return;
    hoverDate_ = date;
    placeReadout();
    viewport()->update();
}

// Snaps the hover date to the nearest point of the total series: with points at 0 s and 30 s, a
// hover at 12 s gives 0 s. Charts given the same total therefore place their rules at the same
// date. Nothing is returned without a hover or without points.
std::optional<Core::Date> HistoryChart::ruleDate() const
{
    if (!hoverDate_)
        return std::nullopt;
    const qsizetype i = HistoryRules::nearest(total_, *hoverDate_);
    if (i < 0)
        return std::nullopt;
    return total_[i].first;
}

// The inverse of positionOf along x. With a plot 600 wide starting at 50 and a range of 3,600,000
// ms, x = 200 lies a quarter of the way in, 900 s after the start. Positions outside the plot,
// such as over the axis labels, have no date.
std::optional<Core::Date> HistoryChart::dateAt(const QPointF &position) const
{
    const QRectF plot = chart()->mapToScene(chart()->plotArea()).boundingRect();
    const QPointF scene = mapToScene(position.toPoint());
    if (!plot.contains(scene) || plot.width() <= 0)
        return std::nullopt;
    const double ms = xMin_ + (scene.x() - plot.left()) / plot.width() * (xMax_ - xMin_);
    return Core::Date{ms / 1000.0};
}

// Gives scene coordinates. Scene y grows downwards, so the height is taken from the bottom: 5 GB
// on an axis up to 20 lies a quarter of the way up.
QPointF HistoryChart::positionOf(Core::Date t, double gb) const
{
    const QRectF plot = chart()->mapToScene(chart()->plotArea()).boundingRect();
    const double x = plot.left() + (toMs(t) - xMin_) / (xMax_ - xMin_) * plot.width();
    const double y = plot.bottom() - gb / yMax_ * plot.height();
    return {x, y};
}

void HistoryChart::mouseMoveEvent(QMouseEvent *event)
{
    const std::optional<Core::Date> date = dateAt(event->position());
    // An empty date is passed on as well, so moving from the plot onto the margins ends the hover.
    if (hover_)
        hover_(date);
    QChartView::mouseMoveEvent(event);
}

void HistoryChart::leaveEvent(QEvent *event)
{
    if (hover_)
        hover_(std::nullopt);
    QChartView::leaveEvent(event);
}

void HistoryChart::resizeEvent(QResizeEvent *event)
{
    // The base class lays the chart out for the new size first; placeReadout depends on the
    // resulting plot area.
    QChartView::resizeEvent(event);
    placeReadout();
}

void HistoryChart::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::PaletteChange)
        styleAxes();
    QChartView::changeEvent(event);
}

void HistoryChart::drawForeground(QPainter *painter, const QRectF &rect)
{
    // The painter works in scene coordinates here, which is what positionOf returns. Foreground
    // drawing comes after the scene's items, so the marks and the rule lie over the series.
    QChartView::drawForeground(painter, rect);
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    drawMarks(painter);
    if (const auto rule = ruleDate()) {
        const QRectF plot = chart()->mapToScene(chart()->plotArea()).boundingRect();
        const double x = positionOf(*rule, 0).x();
        painter->setPen(rulePen(palette()));
        painter->drawLine(QPointF(x, plot.top()), QPointF(x, plot.bottom()));
    }
    painter->restore();
}

// Must run after anything that changes the rule, the data or the layout. Without a rule it hides
// the box; otherwise it fills the box before asking its size, since the size follows from the
// content.
void HistoryChart::placeReadout()
{
    if (!readout_)
        return;
    const auto rule = ruleDate();
    if (!rule) {
        readout_->hide();
        return;
    }
    readout_->set(*rule, readoutRows(*rule));
    QWidget *host = readout_->parentWidget();
    const QRectF plot = chart()->mapToScene(chart()->plotArea()).boundingRect();
    const QPointF ruleTop = mapFromScene(QPointF(positionOf(*rule, 0).x(), plot.top()));
    const QPoint inHost = host == this ? ruleTop.toPoint() : mapTo(host, ruleTop.toPoint());
    const QPoint chartLeft = host == this ? QPoint(0, 0) : mapTo(host, QPoint(0, 0));
    const QSize size = readout_->sizeHint();
    // Centred on the rule, moved sideways to stay over the chart, standing
    // on the plot's top edge.
    const int maxLeft = chartLeft.x() + width() - size.width();
    // For a chart 400 wide at host x = 20 and a box 120 wide, maxLeft is 300; a rule at 50 would
    // put the box at -10, so it is held at 20. The inner max covers a box wider than the chart,
    // where std::clamp would otherwise get an upper bound below its lower one.
    const int left = std::clamp(inHost.x() - size.width() / 2, chartLeft.x(), std::max(chartLeft.x(), maxLeft));
    readout_->setGeometry(left, inHost.y() - size.height() - 4, size.width(), size.height());
    readout_->show();
    readout_->raise();
}

// --- Total memory used ---

TotalChart::TotalChart(QWidget *parent) : HistoryChart(parent)
{
    setMinimumHeight(180);
    setMaximumHeight(180);
    QChart *c = chart();
    // This line only shapes the area's upper edge and is not added to the chart itself, so the
    // widget is its parent. With no lower line, the area reaches down to zero.
    upper_ = new QLineSeries(this);
    area_ = new QAreaSeries(upper_);
    QLinearGradient fill(QPointF(0, 0), QPointF(0, 1));
    // The gradient's 0 to 1 stretches over the filled shape, so the fade fits at any size.
    fill.setCoordinateMode(QGradient::ObjectBoundingMode);
    fill.setColorAt(0, Theme::withOpacity(blue(), 0.35));
    fill.setColorAt(1, Theme::withOpacity(blue(), 0.02));
    area_->setBrush(fill);
    area_->setPen(Qt::NoPen);
    line_ = new QLineSeries;
    line_->setPen(QPen(blue(), 2));
    peakMark_ = new QScatterSeries;
    peakMark_->setMarkerShape(QScatterSeries::MarkerShapeCircle);
    peakMark_->setMarkerSize(8);
    peakMark_->setColor(red());
    peakMark_->setBorderColor(red());
    physical_ = new QLineSeries;
    for (QAbstractSeries *s : {static_cast<QAbstractSeries *>(area_), static_cast<QAbstractSeries *>(line_),
                               static_cast<QAbstractSeries *>(peakMark_), static_cast<QAbstractSeries *>(physical_)}) {
        // A series can be attached to an axis only once it is in the chart, and the chart then
        // owns it.
        c->addSeries(s);
        s->attachAxis(xAxis_);
        s->attachAxis(yAxis_);
    }
}

void TotalChart::setData(const QList<HistoryRules::SeriesPoint> &total,
                         const std::optional<HistoryRules::SeriesPoint> &peak, double physicalGB)
{
    peak_ = peak;
    physicalGB_ = physicalGB;
    // Starting from the physical memory keeps its dashed line within the axis even when use is far
    // lower.
    double top = physicalGB;
    for (const auto &point : total)
        top = std::max(top, point.second);
    // Must come before the physical line is filled below, as that runs from the new xMin_ to the
    // new xMax_.
    setTimeline(total, top);
    const QList<QPointF> points = toPoints(total);
    upper_->replace(points);
    line_->replace(points);
    // Without a peak the empty list removes the earlier mark.
    peakMark_->replace(peak ? QList<QPointF>{QPointF(toMs(peak->first), peak->second)} : QList<QPointF>{});
    physical_->replace({QPointF(xMin_, physicalGB), QPointF(xMax_, physicalGB)});
    QPen dashed(Theme::withOpacity(Theme::secondary(palette()), 0.5), 1);
    dashed.setDashPattern({4, 4});
    physical_->setPen(dashed);
    placeReadout();
    viewport()->update();
}

double TotalChart::yAxisMax() const { return yAxis_->max(); }

QList<HistoryRules::ReadoutRow> TotalChart::readoutRows(Core::Date ruleDate) const
{
    const qsizetype i = HistoryRules::nearest(total_, ruleDate);
    if (i < 0)
        return {};
    return {{QStringLiteral("Used"), blue(), total_[i].second}};
}

void TotalChart::drawMarks(QPainter *painter)
{
    if (peak_) {
        const QPointF at = positionOf(peak_->first, peak_->second);
        QFont font = SystemStyle::caption();
        font.setPixelSize(std::max(1, font.pixelSize() - 1)); // one step below the caption
        painter->setFont(font);
        painter->setPen(red());
        const QString text = gbText(peak_->second, 1);
        const QFontMetrics metrics(font);
        const int w = metrics.horizontalAdvance(text);
        // The text stands 6 units above the peak, centred on it, in a box one unit wider on each
        // side than measured.
        painter->drawText(QRectF(at.x() - w / 2.0 - 1, at.y() - 6 - metrics.height(), w + 2, metrics.height()),
                          Qt::AlignCenter, text);
    }
    if (const auto rule = ruleDate()) {
        // The point under the rule, symbol size 40 (a disc of about 7 points).
        const qsizetype i = HistoryRules::nearest(total_, *rule);
        // The index is valid without a check: ruleDate gives a date only when total_ has a point.
        const QPointF at = positionOf(total_[i].first, total_[i].second);
        // Symbol size is an area, so the radius is the root of 40 / π, about 3.57.
        const qreal r = std::sqrt(40.0 / std::numbers::pi);
        painter->setPen(Qt::NoPen);
        painter->setBrush(blue());
        painter->drawEllipse(at, r, r);
    }
}

// --- By app ---

ByAppChart::ByAppChart(QWidget *parent) : HistoryChart(parent)
{
    setMinimumHeight(260);
    setMaximumHeight(260);
    chart()->legend()->setAlignment(Qt::AlignBottom);
    // The base constructor hides the legend; here it is needed to tell the lines apart.
    chart()->legend()->show();
    styleAxes();
}

void ByAppChart::setData(const HistoryRules::Prepared &prepared)
{
    prepared_ = prepared;
    double top = 0;
    for (const auto &series : prepared.appSeries) {
        for (const auto &point : series)
            top = std::max(top, point.second);
    }
    // The time range comes from the total, not from the app points, so an app seen only briefly
    // does not narrow it. The height follows the apps alone.
    setTimeline(prepared.total, top);

    const QStringList domain = prepared.domain();
    // One line per label: reuse the lines there are, add or drop the rest.
    while (lines_.size() > domain.size()) {
        QLineSeries *gone = lines_.takeLast();
        // removeSeries hands ownership back to the caller, hence the delete.
        chart()->removeSeries(gone);
        delete gone;
    }
    while (lines_.size() < domain.size()) {
        auto *line = new QLineSeries;
        chart()->addSeries(line);
        line->attachAxis(xAxis_);
        line->attachAxis(yAxis_);
        lines_ << line;
    }
    // One index ties together line, label, colour and series, with the heaviest app first and
    // drawn thicker. The palette has six colours and at() needs a valid index, so there may be no
    // more labels than that; topCount is also 6.
    for (qsizetype i = 0; i < domain.size(); ++i) {
        QLineSeries *line = lines_[i];
        line->setName(domain[i]);
        // Straight segments between points: a line never suggests a value
        // that was not measured.
        line->setPen(QPen(HistoryRules::palette().at(i), i == 0 ? 2.6 : 1.4));
        line->setColor(HistoryRules::palette().at(i));
        // value() yields an empty list for a missing index, which clears what a reused line showed
        // before.
        line->replace(toPoints(prepared.appSeries.value(i)));
    }
    placeReadout();
    viewport()->update();
}

QList<HistoryRules::ReadoutRow> ByAppChart::readoutRows(Core::Date ruleDate) const
{
    // Works on the copy kept by setData. A label whose nearest point is too far from the rule gets
    // no row, so the box can have fewer rows than the chart has lines.
    return HistoryRules::byAppReadout(prepared_, ruleDate);
}
