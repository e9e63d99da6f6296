#pragma once

#include "Core/AppGroup.h"
#include "Core/MemoryStats.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

// The memory page's rules: which app groups a filter and a search show, in
// which order, and the page's texts. Plain functions, no widgets.
namespace MemoryRules {

enum class Filter { all, high, medium, low, orphans };
const QList<Filter> &allFilters();
// The segment's title: "All", "High", "Medium", "Low", "Orphans".
QString rawValue(Filter filter);

// Never a group without footprint; the filter's weight; the name containing
// the search (case-insensitive, untrimmed).
bool matches(const Core::AppGroup &group, Filter filter, const QString &search);
// Eight buckets per doubling: the integer part of 8 × log2(footprint).
int bucket(quint64 footprint);
// Bucket descending, then name in the natural order (numbers by value, case
// ignored), stably; with a frozen order, the frozen keys' places first and
// newcomers after them in the given order.
QList<Core::AppGroup> ordered(const QList<Core::AppGroup> &groups, const std::optional<QStringList> &frozenOrder);
// Whether the leak table lists the group (by bundle id, else history key).
bool isLeaking(const Core::AppGroup &group, const QHash<QString, double> &leaking);

// "9.5 GB of 16.0 GB in use"
QString usageText(const Core::MemoryStats &memory);
QString pressureText(Core::PressureLevel level);
QString orphanTooltip(qsizetype count);
// "No apps", or "No high-memory apps" and the like.
QString emptyTitle(Filter filter);
QString systemText(quint64 unknownFootprint);

} // namespace MemoryRules
