/*
 * Splits a list of paths into runs that share a root, moves each run with one call of the mover
 * and adds up the results, which summary() words for the banner.
 */
#include "Ferrowick/features/clean/TrashDoor.h"

#include "Format/Format.h"

Trash::Result TrashDoor::move(const QHash<QString, Trash::Root> &rootOf, const QStringList &paths,
                              const QHash<QString, quint64> &sizes, bool strict, const Trash::Identities &listed) const
{
    Trash::Result result;
    for (qsizetype i = 0; i < paths.size();) {
        const auto it = rootOf.constFind(paths[i]);
        if (it == rootOf.cend()) {
            result.failures << Trash::outsideLine(paths[i]);
            ++i;
            continue;
        }
        const Trash::Root root = *it;
        QStringList run;
        // Only neighbours are grouped, which keeps the caller's order: paths from folders A, A, B,
        // A make three calls.
        for (; i < paths.size() && rootOf.value(paths[i]) == root; ++i)
            run << paths[i];
        result += mover_(root, run, sizes, strict, listed);
    }
    return result;
}

QString TrashDoor::summary(const Trash::Result &result)
{
    const QString size = byteString(result.freed);
    const QString noun = result.moved == 1 ? QStringLiteral("item") : QStringLiteral("items");
    const QString moved = QStringLiteral("Moved %1 %2 (%3) to the Trash. ").arg(result.moved).arg(noun, size);
    if (result.failures.isEmpty())
        return moved + QStringLiteral("Empty the Trash to free the space.");
    // The count covers all failures, but only the first two are spelled out; of five, three go
    // unnamed.
    return moved + QStringLiteral("%1 skipped: ").arg(result.failures.size()) +
           result.failures.mid(0, 2).join(QStringLiteral("; "));
}
