#pragma once

#include "Core/DuplicateSet.h"
#include "Core/FileEntry.h"

#include <QList>
#include <QString>
#include <functional>
#include <optional>

// The pure steps of duplicate finding; the file scanner does the reading.
//
// Two names of one physical file (hard links, same device and inode) are one
// file here: only its first name is kept, so a file is never offered as a
// duplicate of itself.
namespace Core::DuplicateGrouper {

using Group = QList<FileEntry>;
using HashFunction = std::function<std::optional<QString>(const FileEntry &)>;

// Files of at least `minSize` bytes grouped by equal size; only groups of two
// or more physical files. Groups come in the order their size first appears.
QList<Group> sizeBuckets(const QList<FileEntry> &files, quint64 minSize);

// One group split by `hash` (called once per physical file, in order); a file
// without a hash drops out; only groups of two or more are returned.
QList<Group> refine(const Group &files, const HashFunction &hash);

// Every file of the set except the keeper: the oldest, then the shorter path,
// then the first in the set.
QList<FileEntry> suggestedRemovals(const DuplicateSet &set);

} // namespace Core::DuplicateGrouper
