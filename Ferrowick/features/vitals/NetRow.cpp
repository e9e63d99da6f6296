/*
 * Folds per-process rates into one row per group, or per lone process, then sorts the rows and
 * keeps the highest.
 */
#include "Ferrowick/features/vitals/NetRow.h"

#include <algorithm>

QList<NetRow> networkRows(const QHash<qint32, Core::NetTop::Rate> &rates, const QList<Core::AppGroup> &groups)
{
    // Points into the caller's list, which must stay unchanged during the call; the rows take
    // copies of the groups.
    QHash<qint32, const Core::AppGroup *> groupOf;
    for (const Core::AppGroup &g : groups) {
        for (const qint32 pid : g.pids)
            groupOf.insert(pid, &g);
    }

    QList<NetRow> rows;
    // Positions, not pointers, since appending can move the rows. They hold only until the sort
    // below.
    QHash<QString, qsizetype> rowOf;
    for (auto it = rates.cbegin(); it != rates.cend(); ++it) {
        const Core::AppGroup *group = groupOf.value(it.key(), nullptr);
        const QString key = group ? group->key : QStringLiteral("pid:") + QString::number(it.key());
        if (const auto at = rowOf.constFind(key); at != rowOf.cend()) {
            rows[*at].rate.inPerSec += it->inPerSec;
            rows[*at].rate.outPerSec += it->outPerSec;
            continue;
        }
        rowOf.insert(key, rows.size());
        rows.append({key, group ? std::optional<Core::AppGroup>(*group) : std::nullopt, *it});
    }
    // Equal totals go by key, so the rows do not swap places between redraws.
    std::sort(rows.begin(), rows.end(), [](const NetRow &a, const NetRow &b) {
        return a.rate.total() != b.rate.total() ? a.rate.total() > b.rate.total() : a.key < b.key;
    });
    // Cut after sorting, so only the lowest rows are lost.
    if (rows.size() > NetRow::maxRows)
        rows.resize(NetRow::maxRows);
    return rows;
}
