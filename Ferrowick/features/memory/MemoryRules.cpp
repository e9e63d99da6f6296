/*
 * Holds the rules behind the memory page's list: which app groups a filter and search let through,
 * in what order they appear, and the texts around them. The functions keep no state between calls
 * apart from constant helpers, so the caller passes in the search, the frozen order and the
 * leaking map each time. Ordering has two modes: by size step and then name, or by a given list of
 * keys that holds rows in place while figures change.
 */
#include "Ferrowick/features/memory/MemoryRules.h"

#include "Ferrowick/model/HistoryKey.h"
#include "Format/Format.h"

#include <QCollator>
#include <QStringView>

#include <algorithm>
#include <climits>
#include <cmath>
#include <numeric>
#include <vector>

namespace {

constexpr double gib = 1073741824.0;

// Runs of digits and of other characters, compared run by run: digits by
// their value, the rest by the user's collation with case ignored ("App 2"
// before "App 10", "editor" beside "Editor").
int naturalCompare(QStringView a, QStringView b)
{
    // One collator per thread: it sets itself up lazily.
    thread_local const QCollator collator = [] {
        QCollator c;
        c.setCaseSensitivity(Qt::CaseInsensitive);
        return c;
    }();
    // The run starting at `from`, which must be inside the string; it has at least one character,
    // so the loop below always advances.
    auto run = [](QStringView s, qsizetype from) {
        const bool digits = s[from].isDigit();
        qsizetype to = from + 1;
        while (to < s.size() && s[to].isDigit() == digits)
            ++to;
        return s.mid(from, to - from);
    };
    qsizetype i = 0, j = 0;
    while (i < a.size() && j < b.size()) {
        const QStringView x = run(a, i), y = run(b, j);
        i += x.size();
        j += y.size();
        if (x.front().isDigit() && y.front().isDigit()) {
            // Same value when equal after leading zeros: longer is larger,
            // else digit by digit.
            auto trimmed = [](QStringView d) {
                qsizetype k = 0;
                // Stops before the last digit, so "000" becomes "0" and never an empty run. Values
                // are compared as text, so long numbers can't overflow.
                while (k + 1 < d.size() && d[k].digitValue() == 0)
                    ++k;
                return d.mid(k);
            };
            const QStringView p = trimmed(x), q = trimmed(y);
            if (p.size() != q.size())
                return p.size() < q.size() ? -1 : 1;
            for (qsizetype k = 0; k < p.size(); ++k) {
                if (p[k].digitValue() != q[k].digitValue())
                    return p[k].digitValue() < q[k].digitValue() ? -1 : 1;
            }
            // "007" and "7" count as equal here, and the comparison moves on to the next runs.
            continue;
        }
        if (const int c = collator.compare(x, y))
            return c;
    }
    // One name has run out with all compared runs equal, so at least one rest is zero. The name
    // with characters left sorts later: "app12" comes after "app".
    const qsizetype restA = a.size() - i, restB = b.size() - j;
    return restA == restB ? 0 : (restA < restB ? -1 : 1);
}

} // namespace

namespace MemoryRules {

const QList<Filter> &allFilters()
{
    static const QList<Filter> all{Filter::all, Filter::high, Filter::medium, Filter::low, Filter::orphans};
    return all;
}

QString rawValue(Filter filter)
{
    switch (filter) {
    case Filter::all: return QStringLiteral("All");
    case Filter::high: return QStringLiteral("High");
    case Filter::medium: return QStringLiteral("Medium");
    case Filter::low: return QStringLiteral("Low");
    case Filter::orphans: return QStringLiteral("Orphans");
    }
    return {};
}

// Groups with no footprint are hidden under each filter. Medium includes its lower bound and
// excludes highFootprint, which belongs to high, so a group on a boundary is not listed under two
// sizes. The search ignores case and looks anywhere in the name.
bool matches(const Core::AppGroup &group, Filter filter, const QString &search)
{
    if (group.footprint == 0)
        return false;
    switch (filter) {
    case Filter::all:
    case Filter::orphans: break;
    case Filter::high:
        if (group.footprint < Core::AppGroup::highFootprint)
            return false;
        break;
    case Filter::medium:
        if (group.footprint < Core::AppGroup::mediumFootprint || group.footprint >= Core::AppGroup::highFootprint)
            return false;
        break;
    case Filter::low:
        if (group.footprint >= Core::AppGroup::mediumFootprint)
            return false;
        break;
    }
    return search.isEmpty() || group.name.contains(search, Qt::CaseInsensitive);
}

// Eight steps per doubling, so one step is about 9 percent. 1 GiB is 2^30 and gives 240; 1.05 GiB
// still gives 240, while 1.1 GiB gives 241. Zero is raised to 1 because log2(0) is minus infinity,
// which can't be converted to int.
int bucket(quint64 footprint) { return int(8.0 * std::log2(double(std::max<quint64>(footprint, 1)))); }

QList<Core::AppGroup> ordered(const QList<Core::AppGroup> &groups, const std::optional<QStringList> &frozenOrder)
{
    // Indices are sorted instead of groups, so the ranks or buckets, worked out once per group,
    // stay addressable by original position.
    std::vector<qsizetype> order(size_t(groups.size()));
    std::iota(order.begin(), order.end(), 0);
    if (frozenOrder) {
        QHash<QString, qsizetype> place;
        place.reserve(frozenOrder->size());
        for (qsizetype i = 0; i < frozenOrder->size(); ++i) {
            if (!place.contains((*frozenOrder)[i]))
                place.insert((*frozenOrder)[i], i); // a key listed twice keeps its first place
        }
        std::vector<qsizetype> rank(order.size());
        for (size_t i = 0; i < order.size(); ++i)
            rank[i] = place.value(groups[qsizetype(i)].key, LLONG_MAX);
        // Keys missing from the frozen order share the largest rank, so they go last, and the
        // stable sort keeps them in input order. Groups c, a, b with the frozen order a, b come
        // out as a, b, c.
        std::stable_sort(order.begin(), order.end(), [&](qsizetype a, qsizetype b) { return rank[a] < rank[b]; });
    } else {
        std::vector<int> buckets(order.size());
        for (size_t i = 0; i < order.size(); ++i)
            buckets[i] = bucket(groups[qsizetype(i)].footprint);
        std::stable_sort(order.begin(), order.end(), [&](qsizetype a, qsizetype b) {
            // Larger buckets come first and names decide within one, so a footprint that wavers
            // inside its bucket doesn't move the row.
            if (buckets[a] != buckets[b])
                return buckets[a] > buckets[b];
            return naturalCompare(groups[a].name, groups[b].name) < 0;
        });
    }
    QList<Core::AppGroup> out;
    out.reserve(groups.size());
    for (qsizetype i : order)
        out << groups[i];
    return out;
}

QString usageText(const Core::MemoryStats &memory)
{
    return gigabyteString(memory.used) + QStringLiteral(" of ") + gigabyteString(memory.total) +
           QStringLiteral(" in use");
}

QString pressureText(Core::PressureLevel level) { return QStringLiteral("Memory pressure: ") + Core::label(level); }

QString orphanTooltip(qsizetype count)
{
    return QString::number(count) +
           (count == 1 ? QStringLiteral(" orphan process") : QStringLiteral(" orphan processes"));
}

QString emptyTitle(Filter filter)
{
    if (filter == Filter::all)
        return QStringLiteral("No apps");
    return QStringLiteral("No ") + rawValue(filter).toLower() + QStringLiteral("-memory apps");
}

QString systemText(quint64 unknownFootprint)
{
    return QStringLiteral("System & other users: ") + byteString(unknownFootprint);
}

// Only the presence of a key counts; the mapped number isn't read. The map must be keyed the same
// way as here: by bundle ID where the group has one, else by historyKey of the group's key.
bool isLeaking(const Core::AppGroup &group, const QHash<QString, double> &leaking)
{
    if (leaking.isEmpty())
        return false;
    return leaking.contains(group.bundleID ? *group.bundleID : historyKey(group.key));
}

} // namespace MemoryRules
