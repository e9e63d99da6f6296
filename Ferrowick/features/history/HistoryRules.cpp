/*
 * Turns recorded samples into what the history charts and texts show, without keeping any state
 * between calls. prepare cuts the samples to a time range, picks the top apps by peak and builds
 * the labels, series and peak. byAppReadout then reads that result at one moment. Labels, series
 * and colours are matched by their position in topApps, so that order must stay the same from one
 * step to the next.
 */
#include "Ferrowick/features/history/HistoryRules.h"

#include "Format/Format.h"

#include <QDateTime>
#include <QSet>

#include <algorithm>
#include <cmath>

namespace HistoryRules {

namespace {

// Bytes divided by this give the charted values: 3221225472 bytes become 3.0.
constexpr double gib = 1073741824.0;

} // namespace

// --- Values ---

QString Point::id() const { return series + u'|' + plainNumberString(t.secondsSince1970); }

// Follows the order of topApps, so entry i names the series at appSeries[i].
QStringList Prepared::domain() const
{
    QStringList out;
    out.reserve(topApps.size());
    for (const QString &key : topApps)
        out << labels.value(key);
    return out;
}

// --- Preparation ---

Prepared prepare(const QList<Core::HistorySample> &samples, const QHash<QString, QString> &appNames, int hours,
                 Core::Date now)
{
    Prepared out;
    const Core::Date cutoff = now.addingTimeInterval(-double(hours) * 3600);
    // Pointers into the caller's list save copying each sample's app table. They are used only
    // within this call; the result holds values of its own.
    QList<const Core::HistorySample *> range;
    range.reserve(samples.size());
    for (const Core::HistorySample &s : samples) {
        if (s.t >= cutoff)
            range << &s;
    }
    out.rangeCount = range.size();
    // With fewer than three samples only the count and the empty flag are set, and the other
    // fields keep their defaults.
    out.empty = range.size() < 3;
    if (out.empty)
        return out;
    out.bucket = range.size() > downsampleAbove ? downsampleBucket : 0;

    QList<SeriesPoint> total;
    total.reserve(range.size());
    for (const auto *s : std::as_const(range))
        total.append({s->t, double(s->used) / gib});
    out.total = Core::HistoryMath::downsample(total, out.bucket);

    QHash<QString, quint64> peaks;
    for (const auto *s : std::as_const(range)) {
        for (auto it = s->apps.cbegin(); it != s->apps.cend(); ++it) {
            // A key seen for the first time starts at 0. Ranking by the highest footprint in the
            // range keeps an app that was heavy for a while and has since quit.
            quint64 &peak = peaks[it.key()];
            peak = std::max(peak, it.value());
        }
    }
    // Heaviest first; equal peaks in key order, so the choice is the same
    // every time.
    QList<QPair<QString, quint64>> ranked;
    ranked.reserve(peaks.size());
    for (auto it = peaks.cbegin(); it != peaks.cend(); ++it)
        ranked.append({it.key(), it.value()});
    std::sort(ranked.begin(), ranked.end(), [](const auto &a, const auto &b) {
        return a.second != b.second ? a.second > b.second : a.first < b.first;
    });
    for (qsizetype i = 0; i < std::min(topCount, ranked.size()); ++i)
        out.topApps << ranked[i].first;

    // The heavier of two apps with the same name keeps it plain, and the other gets its short key
    // added: a second "Editor" under org.sample.beta is labelled "Editor (beta)".
    QSet<QString> plainNames;
    for (const QString &key : std::as_const(out.topApps)) {
        const QString name = displayName(key, appNames);
        if (plainNames.contains(name)) {
            out.labels.insert(key, name + QStringLiteral(" (") + shortName(key) + u')');
        } else {
            plainNames.insert(name);
            out.labels.insert(key, name);
        }
    }

    for (const QString &key : std::as_const(out.topApps)) {
        QList<SeriesPoint> series;
        for (const auto *s : std::as_const(range)) {
            // A sample that does not list the app adds no point, rather than a zero, since it may
            // only have fallen outside the heaviest groups recorded.
            const auto it = s->apps.constFind(key);
            if (it != s->apps.cend())
                series.append({s->t, double(*it) / gib});
        }
        series = Core::HistoryMath::downsample(series, out.bucket);
        const QString label = out.labels.value(key);
        for (const auto &[t, gb] : std::as_const(series))
            out.appPoints.append(Point{t, label, gb});
        out.appSeries << series;
    }

    for (const auto &point : std::as_const(out.total)) {
        // The strict comparison keeps the earliest of equal peaks. It looks at the downsampled
        // total, so the peak is one of the points in that series.
        if (!out.peak || point.second > out.peak->second)
            out.peak = point;
    }
    if (!out.topApps.isEmpty())
        out.heaviestName = displayName(out.topApps.first(), appNames);
    return out;
}

// A path gives its last part without ".app", so /Applications/Notes.app becomes Notes; a dotted
// key gives its last piece, so com.sample.Mail becomes Mail. A key made only of dots has no pieces
// and is returned whole.
QString shortName(const QString &key)
{
    if (key.contains(u'/')) {
        QString last = key.mid(key.lastIndexOf(u'/') + 1);
        return last.remove(QStringLiteral(".app"));
    }
    const QStringList parts = key.split(u'.', Qt::SkipEmptyParts);
    return parts.isEmpty() ? key : parts.last();
}

QString displayName(const QString &key, const QHash<QString, QString> &appNames)
{
    const auto it = appNames.constFind(key);
    return it != appNames.cend() ? *it : shortName(key);
}

QString timeFormat(const QLocale &locale) { return shortTimeFormat(locale); }

QString timeText(Core::Date date, const QLocale &locale) { return shortTimeString(date, locale); }

QString peakText(const SeriesPoint &peak, const QLocale &locale)
{
    return QStringLiteral("Peak ") + gigabyteValueString(peak.second) + QStringLiteral(" at ") +
           timeText(peak.first, locale);
}

QString heaviestText(const QString &name) { return QStringLiteral("Heaviest: ") + name; }

QStringList leakRows(const QHash<QString, double> &leaking, const QHash<QString, QString> &appNames)
{
    QList<QPair<QString, double>> ranked;
    for (auto it = leaking.cbegin(); it != leaking.cend(); ++it)
        ranked.append({it.key(), it.value()});
    // Fastest growth first, with equal rates in key order, because a hash has no order to rely on.
    std::sort(ranked.begin(), ranked.end(), [](const auto &a, const auto &b) {
        return a.second != b.second ? a.second > b.second : a.first < b.first;
    });
    QStringList rows;
    for (const auto &[key, rate] : std::as_const(ranked)) {
        // Whole bytes, cut toward zero; a rate outside what a byte count can
        // hold is shown at its nearest end.
        const double whole = std::isfinite(rate) ? std::trunc(std::clamp(rate, 0.0, 9.2e18)) : 0.0;
        rows << displayName(key, appNames) + QStringLiteral(" is growing about ") + byteString(quint64(whole)) +
                    QStringLiteral(" per hour");
    }
    return rows;
}

const QList<QColor> &palette()
{
    static const QList<QColor> colours{QColor(0, 122, 255),  QColor(52, 199, 89), QColor(255, 149, 0),
                                       QColor(175, 82, 222), QColor(255, 59, 48), QColor(48, 176, 199)};
    return colours;
}

// Returns -1 for an empty series, which callers must check before indexing. Of two equally near
// points the earlier in the list wins: for points at 0 and 60 s, a date at 30 s gives index 0.
qsizetype nearest(const QList<SeriesPoint> &series, Core::Date date)
{
    qsizetype best = -1;
    double bestDistance = 0;
    for (qsizetype i = 0; i < series.size(); ++i) {
        const double distance = std::fabs(series[i].first.timeIntervalSince(date));
        if (best < 0 || distance < bestDistance) {
            best = i;
            bestDistance = distance;
        }
    }
    return best;
}

QList<ReadoutRow> byAppReadout(const Prepared &prepared, Core::Date ruleDate)
{
    // At least a minute, or a whole bucket when that is wider, as points then lie further apart.
    // With a bucket of 0, an app whose nearest point is 90 s away gets no row.
    const double tolerance = std::max(60.0, prepared.bucket);
    const QStringList domain = prepared.domain();
    QList<ReadoutRow> rows;
    for (qsizetype i = 0; i < domain.size(); ++i) {
        const QList<SeriesPoint> &series = prepared.appSeries.value(i);
        const qsizetype at = nearest(series, ruleDate);
        if (at < 0 || std::fabs(series[at].first.timeIntervalSince(ruleDate)) > tolerance)
            continue;
        // The colour is taken by rank before the rows are sorted, so an app keeps it wherever its
        // row lands. Past the palette's six colours it starts over: the seventh app gets the
        // first.
        rows.append({domain[i], palette().at(i % palette().size()), series[at].second});
    }
    std::stable_sort(rows.begin(), rows.end(), [](const ReadoutRow &a, const ReadoutRow &b) { return a.gb > b.gb; });
    return rows;
}

} // namespace HistoryRules
