#pragma once

#include <QString>
#include <QtGlobal>
#include <stop_token>

namespace Platform::FolderSize {

// The space a file, or every regular file in a folder tree, occupies on disk
// (allocated blocks, not logical length, so sparse files count for what they
// use). Symbolic links are never followed and count nothing; the walk stays
// on the file system of `path`; a file with several hard links in the tree
// counts once; unreadable entries add nothing. The token is checked every
// 2 000 entries and a stop returns the total reached so far.
quint64 allocatedSize(const QString &path, std::stop_token stop = {});

// Whether listing the folder's entries succeeds (an empty folder is readable).
bool isReadableFolder(const QString &path);

} // namespace Platform::FolderSize
