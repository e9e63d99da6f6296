#pragma once

#include <QByteArray>
#include <QString>
#include <QtGlobal>
#include <optional>

// Our own data files (the memory history, the widget's snapshot): private
// folders, atomic replacement, and reads that a damaged or planted file
// cannot turn into a hang or an unbounded allocation.
namespace Platform::PrivateFiles {

// Creates `path` and any missing parent folders; the folders this creates get
// mode 0700, existing ones are left as they are. True when `path` is a folder
// afterwards.
bool makeFolder(const QString &path);

// Prepares the folder of our own files at `path`: creates it 0700 with any
// missing parents, and takes any group and other access away from an
// existing one of ours. A folder that belongs to another user or that others
// can write to may already hold what they planted there (a link in place of
// a file), so it is refused, not repaired. Nothing when the folder is ready,
// else why not, in words for the user.
std::optional<QString> preparePrivateFolder(const QString &path);

// Replaces the file at `path` with `data` through a temporary file (mode
// 0600) in the same folder, so a reader sees either the old or the new
// content. A symbolic link at `path` is replaced, not followed.
bool writeAtomically(const QString &path, const QByteArray &data);

// The content of the regular file at `path`, or nothing when it is missing,
// unreadable, not a regular file (a FIFO or a device would block or never
// end) or larger than `maxBytes`.
std::optional<QByteArray> readRegularFile(const QString &path, qint64 maxBytes);

// Makes `folder` and the regular file `path` in it private to this user: the
// folder as `preparePrivateFolder` does (false when it refuses it), the file
// is created empty with 0600 when missing, else loses any group and other
// access. A symbolic link at `path` is neither followed nor changed. True
// when both are private afterwards.
bool makePrivate(const QString &folder, const QString &path);

} // namespace Platform::PrivateFiles
