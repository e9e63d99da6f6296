#pragma once

#include "Ferrowick/features/history/HistoryRules.h"

#include <QChartView>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <optional>

class QAreaSeries;
class QDateTimeAxis;
class QLineSeries;
class QScatterSeries;
class QValueAxis;

// The read-out above a hover rule: the time, then one line per row with a
// dot in the row's colour, its label and its gigabytes.
class HistoryReadout : public QWidget {
    Q_OBJECT
public:
    explicit HistoryReadout(QWidget *parent = nullptr);
    void set(Core::Date date, const QList<HistoryRules::ReadoutRow> &rows);
    Core::Date date() const { return date_; }
    const QList<HistoryRules::ReadoutRow> &rows() const { return rows_; }
    QSize sizeHint() const override;

    static constexpr int padding = 8;
    static constexpr int minWidth = 160;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    Core::Date date_;
    QList<HistoryRules::ReadoutRow> rows_;
};

// A history chart: time across, gigabytes up. Pointing at its plot reports
// the date under the pointer; given a hover date it draws a rule at the
// total point nearest to it, with a read-out above the rule.
class HistoryChart : public QChartView {
    Q_OBJECT
public:
    using HoverHandler = std::function<void(std::optional<Core::Date>)>;

    explicit HistoryChart(QWidget *parent = nullptr);

    void setHoverHandler(HoverHandler handler) { hover_ = std::move(handler); }
    // Where read-outs are placed: a widget that holds this chart, so a
    // read-out may stand above the chart's top edge.
    void setReadoutParent(QWidget *parent);
    void setHoverDate(std::optional<Core::Date> date);
    std::optional<Core::Date> hoverDate() const { return hoverDate_; }
    // The date the rule stands at: the total point nearest to the hover date.
    std::optional<Core::Date> ruleDate() const;
    HistoryReadout *readout() const { return readout_; }

    // The time at a position of the view, inside the plot area; nothing
    // outside it.
    std::optional<Core::Date> dateAt(const QPointF &position) const;
    QPointF positionOf(Core::Date t, double gb) const;

protected:
    // The total series every rule snaps to, and the x range of both charts.
    void setTimeline(const QList<HistoryRules::SeriesPoint> &total, double yMax);
    virtual QList<HistoryRules::ReadoutRow> readoutRows(Core::Date ruleDate) const = 0;
    virtual void drawMarks(QPainter *painter) { Q_UNUSED(painter); }
    void styleAxes();

    void mouseMoveEvent(QMouseEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void drawForeground(QPainter *painter, const QRectF &rect) override;
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;

    QDateTimeAxis *xAxis_ = nullptr;
    QValueAxis *yAxis_ = nullptr;
    QList<HistoryRules::SeriesPoint> total_;
    double xMin_ = 0, xMax_ = 1; // ms since 1970
    double yMax_ = 1;

    // Shows the read-out over the rule, or hides it when there is none.
    void placeReadout();

private:
    HoverHandler hover_;
    std::optional<Core::Date> hoverDate_;
    QPointer<QWidget> readoutParent_;
    QPointer<HistoryReadout> readout_;
};

// "Total memory used": the area and line of memory in use, the peak with its
// figure, and a dashed rule at the physical memory, which the y axis always
// reaches.
class TotalChart : public HistoryChart {
    Q_OBJECT
public:
    explicit TotalChart(QWidget *parent = nullptr);
    void setData(const QList<HistoryRules::SeriesPoint> &total, const std::optional<HistoryRules::SeriesPoint> &peak,
                 double physicalGB);
    double physicalGB() const { return physicalGB_; }
    double yAxisMax() const;

protected:
    QList<HistoryRules::ReadoutRow> readoutRows(Core::Date ruleDate) const override;
    void drawMarks(QPainter *painter) override;

private:
    QLineSeries *upper_ = nullptr;
    QAreaSeries *area_ = nullptr;
    QLineSeries *line_ = nullptr;
    QScatterSeries *peakMark_ = nullptr;
    QLineSeries *physical_ = nullptr;
    std::optional<HistoryRules::SeriesPoint> peak_;
    double physicalGB_ = 0;
};

// "By app": one line per top app in the palette's colours, the heaviest one
// thick, with the legend below.
class ByAppChart : public HistoryChart {
    Q_OBJECT
public:
    explicit ByAppChart(QWidget *parent = nullptr);
    void setData(const HistoryRules::Prepared &prepared);
    // The drawn lines, in domain order.
    const QList<QLineSeries *> &lines() const { return lines_; }

protected:
    QList<HistoryRules::ReadoutRow> readoutRows(Core::Date ruleDate) const override;

private:
    HistoryRules::Prepared prepared_;
    QList<QLineSeries *> lines_;
};
