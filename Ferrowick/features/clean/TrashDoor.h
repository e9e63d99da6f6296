#pragma once

#include "Ferrowick/services/Trash.h"

#include <QHash>
#include <QString>
#include <QStringList>
#include <functional>

// The one way the clean tools move files: each path goes to the Trash only
// from inside the folder it was found in, the results of every run add up
// into one, and that one is told the same way whichever tool moved it. A
// plain value: it is copied into the background work that moves.
class TrashDoor {
public:
    // Moves paths from inside one root to the Trash, as Trash::move does.
    using Mover = std::function<Trash::Result(const Trash::Root &root, const QStringList &paths,
                                              const QHash<QString, quint64> &sizes, bool strict,
                                              const Trash::Identities &listed)>;

    explicit TrashDoor(Mover mover = &Trash::move) : mover_(std::move(mover)) {}

    // Moves each path from inside the folder it was found in (`rootOf`), one
    // call per run of paths in the same folder; a path without one is
    // refused. The sum of every call.
    Trash::Result move(const QHash<QString, Trash::Root> &rootOf, const QStringList &paths,
                       const QHash<QString, quint64> &sizes, bool strict, const Trash::Identities &listed) const;

    // The banner's text for a move to the Trash.
    static QString summary(const Trash::Result &result);

private:
    Mover mover_;
};
