#pragma once

#include "Platform/files/MoveRoot.h"

#include <QHash>
#include <QString>
#include <QStringList>
#include <QtGlobal>
#include <stop_token>

// The only way anything leaves the user's disk: every path is first judged by
// the trash policy, then moved to the Trash, never deleted, and only from
// inside the folder it was found in. Also measures what a file or folder
// really occupies and whether a folder can be listed. Free of shared state:
// callable from any thread at once.
namespace Trash {

struct Result {
    qint64 moved = 0;     // paths actually moved to the Trash
    quint64 freed = 0;    // the callers' sizes of the moved paths only
    QStringList failures; // one line per refused or failed path, in input order

    Result &operator+=(const Result &other);
    friend bool operator==(const Result &, const Result &) = default;
};

// The folder a list of items was found in, as it was then: what every move
// must stay inside (see Platform::MoveRoot).
using Root = Platform::MoveRoot;

// The root whose path is the longest to hold `path` below it; a root with
// no path when none does.
Root rootHolding(const QList<Root> &roots, const QString &path);

// The line for a path the policy refuses.
QString refusedLine(const QString &path);
// The line for a path that lies inside none of the folders it may move from.
QString outsideLine(const QString &path);

// Which file each path named when it was listed.
using Identities = QHash<QString, Platform::FileIdentity>;

// Moves the absolute `paths`, each below `root`, to the Trash, in order.
// `knownSizes` are the caller's earlier measurements (entries may be missing:
// they count 0); nothing is measured here. `strict` asks the policy to allow
// known-safe cache locations only. The root is checked first (its path must
// still lead to the folder found then; a cache folder must not be a mount
// point), and each item is reached from it one folder at a time, never
// through a link or across a mount. A path is judged as written, and again
// where its folder really is once held open; the move goes through that open
// folder, so a name changed meanwhile cannot send it elsewhere. A path with
// an entry in `listed` must still name that file there. A refused path is
// left untouched; a failed move leaves the item where it was; both become a
// line in `failures` and the rest go on.
Result move(const Root &root, const QStringList &paths, const QHash<QString, quint64> &knownSizes, bool strict,
            const Identities &listed = {});

// Bytes the file, or every regular file of the tree below the folder, occupies
// on disk. Never follows symbolic links (a link counts 0), never leaves the
// file system of `path`; unreadable entries add nothing. A stop request is
// seen every 2 000 entries and returns the total reached so far.
quint64 allocatedSize(const QString &path, std::stop_token stop = {});

// True exactly when listing the folder's entries succeeds.
bool isReadable(const QString &path);

} // namespace Trash
