/*
 * Orders modules so that each is built after the ones it reads. Names are first indexed and every
 * read is checked against that index, and only then are modules picked one at a time. When nothing
 * can be picked but some remain, a circle exists and is traced for the error message.
 */
#include "Core/ModuleOrder.h"

#include <QHash>

namespace Core {

namespace {

// The modules of a circle, found by following unbuilt reads from a module
// that is still waiting until one repeats.
QStringList circleFrom(const QList<ModuleNode> &modules, const QHash<QString, qsizetype> &index,
                       const QList<bool> &built, qsizetype start)
{
    // If A reads B, B reads C and C reads B, starting at A gives the path A, B, C and stops on B
    // again. `seenAt` holds B at 1, so A is left out and the names are B, C, B.
    QList<qsizetype> path;
    QHash<qsizetype, qsizetype> seenAt;
    qsizetype at = start;
    while (!seenAt.contains(at)) {
        seenAt.insert(at, path.size());
        path << at;
        for (const QString &read : modules[at].reads) {
            const qsizetype next = index.value(read);
            // Called only when every unbuilt module waits for another unbuilt one, so a next step
            // is always found and the walk must end in a repeat.
            if (!built[next]) {
                at = next;
                break;
            }
        }
    }
    QStringList names;
    for (qsizetype i = seenAt.value(at); i < path.size(); ++i)
        names << modules[path[i]].name;
    names << modules[at].name;
    return names;
}

} // namespace

std::variant<QList<qsizetype>, ModuleOrderError> moduleOrder(const QList<ModuleNode> &modules)
{
    QHash<QString, qsizetype> index;
    for (qsizetype i = 0; i < modules.size(); ++i) {
        if (index.contains(modules[i].name))
            return ModuleOrderError{QStringLiteral("The module \u201c%1\u201d is listed twice.").arg(modules[i].name)};
        index.insert(modules[i].name, i);
    }
    // Later lookups use `index.value`, which returns 0 for an unknown name and would silently
    // point at the first module.
    for (const ModuleNode &module : modules) {
        for (const QString &read : module.reads) {
            if (!index.contains(read))
                return ModuleOrderError{
                    QStringLiteral("The module \u201c%1\u201d reads \u201c%2\u201d, which is not listed.")
                        .arg(module.name, read)};
        }
    }
    QList<qsizetype> order;
    QList<bool> built(modules.size(), false);
    while (order.size() < modules.size()) {
        qsizetype ready = -1;
        // Each round scans again from the front, so a module freed by the last pick goes before
        // later ones.
        for (qsizetype i = 0; i < modules.size() && ready < 0; ++i) {
            if (built[i])
                continue;
            const bool waits = std::any_of(modules[i].reads.cbegin(), modules[i].reads.cend(),
                                           [&](const QString &read) { return !built[index.value(read)]; });
            if (!waits)
                ready = i;
        }
        if (ready < 0) {
            const qsizetype waiting = built.indexOf(false);
            return ModuleOrderError{
                QStringLiteral("The modules read each other in a circle: %1.")
                    .arg(circleFrom(modules, index, built, waiting).join(QStringLiteral(" \u2192 ")))};
        }
        built[ready] = true;
        order << ready;
    }
    return order;
}

} // namespace Core
