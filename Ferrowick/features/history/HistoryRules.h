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
#include <optional>

// What the history page shows, derived afresh from the recorded samples,
// names and leak rates: the range's total and top apps (downsampled when
// long), the leak rows and the read-outs under the pointer. Plain functions,
// no widgets.
namespace HistoryRules {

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
    QStringList topApps;                 // history keys, heaviest first
    QHash<QString, QString> labels;      // top key to label
    QList<Point> appPoints;              // grouped by top app in top order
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

inline constexpr qsizetype topCount = 6;
inline constexpr qsizetype downsampleAbove = 600;
inline constexpr double downsampleBucket = 300;

Prepared prepare(const QList<Core::HistorySample> &samples, const QHash<QString, QString> &appNames, int hours,
                 Core::Date now);
// The last path component without ".app" for a key with "/"; else the last
// non-empty part between dots; else the key itself.
QString shortName(const QString &key);
QString displayName(const QString &key, const QHash<QString, QString> &appNames);
// The locale's short time form, hours and minutes only.
QString timeFormat(const QLocale &locale = QLocale());
QString timeText(Core::Date date, const QLocale &locale = QLocale());
QString peakText(const SeriesPoint &peak, const QLocale &locale = QLocale());
QString heaviestText(const QString &name);
// "<name> is growing about <bytes> per hour", fastest first.
QStringList leakRows(const QHash<QString, double> &leaking, const QHash<QString, QString> &appNames);
// Blue, green, orange, purple, red, teal.
const QList<QColor> &palette();
// The index of the point nearest to a date (the earliest of equals); -1 for
// an empty series.
qsizetype nearest(const QList<SeriesPoint> &series, Core::Date date);
// The "By app" read-out at the rule's date: per label, its nearest point when
// no farther than max(60 s, bucket), highest first.
QList<ReadoutRow> byAppReadout(const Prepared &prepared, Core::Date ruleDate);

} // namespace HistoryRules
