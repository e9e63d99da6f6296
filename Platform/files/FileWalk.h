#pragma once

#include "Core/Date.h"
#include "Core/FileEntry.h"

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <optional>
#include <stop_token>

// Walking and listing the user's folders for the cleaner's scans. Symbolic
// links are never followed and never reported; a walk never leaves the file
// system (nor the mount) of its root; only folders are ever opened, so a
// FIFO, socket or device in the tree can neither block nor be read. A name
// that cannot be told apart from another once decoded (invalid UTF-8) is
// passed over: nothing found there could be named again safely.
namespace Platform::FileWalk {

// One regular file found by a walk: its path, logical length, last content
// modification, device and inode (always filled).
using File = Core::FileEntry;

struct Options {
    // Files shorter than this are not reported.
    quint64 minimumSize = 0;
    // Entry names that are neither reported nor entered, at any depth.
    QSet<QString> skippedNames;
    // Entries whose name begins with "." directly below the root are passed
    // over with everything below them; deeper ones are walked like any other.
    bool skipHiddenFirstLevel = true;
    // Folders (absolute paths) never entered, such as the home trash.
    QStringList skippedFolders;
    // The stop token is looked at after every this many entries.
    quint64 checkEvery = 5000;
};

// The regular files below `root` (the root itself may be a symbolic link to a
// folder; nothing below it is followed), in walk order. Per-user trash
// folders (".Trash-<uid>") are never entered. A file with several names (hard
// links) is reported under the first name met. Unreadable folders are passed
// over. A stop request returns what was found so far.
QList<File> walk(const QString &root, const Options &options, std::stop_token stop = {});

// One entry of a folder.
struct Listed {
    QString name;
    bool isDirectory = false; // a folder, not a symbolic link to one
    bool isSymbolicLink = false;
};

// The entries of one folder, hidden ones included, in directory order;
// nothing when the folder cannot be opened.
std::optional<QList<Listed>> list(const QString &folder);

// The names of one folder's entries; nothing when it cannot be opened.
std::optional<QStringList> names(const QString &folder);

// The dates of an entry itself (a link is not followed); both absent when it
// cannot be read.
struct Dates {
    std::optional<Core::Date> modified; // content modification
    std::optional<Core::Date> changed;  // status change: when it was last renamed, moved or re-permissioned
};
Dates dates(const QString &path);

// Whether anything (a link included) exists at the path.
bool exists(const QString &path);

// Whether a raw name survives decoding and encoding unchanged.
bool representable(const QByteArray &name);

} // namespace Platform::FileWalk
