#pragma once

#include "Core/Date.h"
#include "Core/HistoryMath.h"
#include "Core/HistorySample.h"

#include <QColor>
#include <QHash>
#include <QList>
#include <QLocale>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <functional>
#include <optional>

class AppModel;
class ByAppChart;
class ContentUnavailableView;
class QLabel;
class QScrollArea;
class QStackedLayout;
class SegmentedControl;
class TotalChart;

// The page of the history section: memory in use over the last 1, 6 or 24
// hours with its peak and the machine's physical memory, the heaviest apps
// one line each, and the apps the guard engine suspects of leaking. It
// records nothing: everything is derived afresh from the guard engine's
// history, names and leak rates whenever one of them changes.
class HistoryView : public QWidget {
    Q_OBJECT
public:
    // One point of an app series.
    struct Point {
        Core::Date t;
        QString series; // the app's label
        double gb = 0;
        // The series, "|" and the time as seconds since 1970 in the shortest
        // form that reads back to the same number.
        QString id() const;
        friend bool operator==(const Point &, const Point &) = default;
    };
    using SeriesPoint = Core::HistoryMath::Point; // (date, gigabytes)

    // Everything the page shows, derived from the samples of the range.
    struct Prepared {
        qsizetype rangeCount = 0;
        bool empty = true; // fewer than 3 samples in the range
        double bucket = 0; // seconds; 0: no downsampling
        QList<SeriesPoint> total;
        std::optional<SeriesPoint> peak;
        QStringList topApps; // history keys, heaviest first
        QHash<QString, QString> labels; // top key to label
        QList<Point> appPoints; // grouped by top app in top order
        QList<QList<SeriesPoint>> appSeries; // the same points, one list per top app
        std::optional<QString> heaviestName;

        // The labels of the top apps, in top order.
        QStringList domain() const;
    };

    struct ReadoutRow {
        QString label;
        QColor colour;
        double gb = 0;
        friend bool operator==(const ReadoutRow &, const ReadoutRow &) = default;
    };

    using Clock = std::function<Core::Date()>;

    static constexpr qsizetype topCount = 6;
    static constexpr qsizetype downsampleAbove = 600;
    static constexpr double downsampleBucket = 300;

    explicit HistoryView(AppModel &model, QWidget *parent = nullptr);
    // For tests: the clock and the physical memory in bytes.
    HistoryView(AppModel &model, Clock now, quint64 physicalMemory, QWidget *parent = nullptr);

    // --- The page's state ---
    // The range in hours: 1, 6 or 24; 24 on a new page.
    int hours = 24;
    // The moment under the pointer in either chart.
    std::optional<Core::Date> hoverDate;
    void setHours(int value);
    void setHoverDate(std::optional<Core::Date> date);

    // --- Pure parts ---
    static Prepared prepare(const QList<Core::HistorySample> &samples, const QHash<QString, QString> &appNames,
                            int hours, Core::Date now);
    // The last path component without ".app" for a key with "/"; else the
    // last non-empty part between dots; else the key itself.
    static QString shortName(const QString &key);
    static QString displayName(const QString &key, const QHash<QString, QString> &appNames);
    // The locale's short time form, hours and minutes only.
    static QString timeFormat(const QLocale &locale = QLocale());
    static QString timeText(Core::Date date, const QLocale &locale = QLocale());
    static QString peakText(const SeriesPoint &peak, const QLocale &locale = QLocale());
    static QString heaviestText(const QString &name);
    // "<name> is growing about <bytes> per hour", fastest first.
    static QStringList leakRows(const QHash<QString, double> &leaking, const QHash<QString, QString> &appNames);
    // Blue, green, orange, purple, red, teal.
    static const QList<QColor> &palette();
    // The index of the point nearest to a date (the earliest of equals);
    // -1 for an empty series.
    static qsizetype nearest(const QList<SeriesPoint> &series, Core::Date date);
    // The "By app" read-out at the rule's date: per label, its nearest point
    // when no farther than max(60 s, bucket), highest first.
    static QList<ReadoutRow> byAppReadout(const Prepared &prepared, Core::Date ruleDate);

    // --- The page ---
    void refresh();
    const Prepared &prepared() const { return prepared_; }

    ContentUnavailableView *emptyView() const { return empty_; }
    SegmentedControl *rangePicker() const { return picker_; }
    QLabel *peakLabel() const { return peak_; }
    QLabel *heaviestLabel() const { return heaviest_; }
    TotalChart *totalChart() const { return totalChart_; }
    ByAppChart *byAppChart() const { return byAppChart_; }
    QWidget *leaksCard() const { return leaksCard_; }
    QStringList shownLeakRows() const;
    QScrollArea *scrollArea() const { return scroll_; }

private:
    void build();

    AppModel &model_;
    Clock now_;
    quint64 physicalMemory_ = 0;
    Prepared prepared_;

    QStackedLayout *stack_ = nullptr;
    ContentUnavailableView *empty_ = nullptr;
    QScrollArea *scroll_ = nullptr;
    SegmentedControl *picker_ = nullptr;
    QWidget *peakItem_ = nullptr;
    QLabel *peak_ = nullptr;
    QWidget *heaviestItem_ = nullptr;
    QLabel *heaviest_ = nullptr;
    TotalChart *totalChart_ = nullptr;
    ByAppChart *byAppChart_ = nullptr;
    QWidget *leaksCard_ = nullptr;
    QWidget *leakRowsBox_ = nullptr;
    QList<QLabel *> leakLabels_;
};
