#pragma once

#include "Platform/files/KeyFile.h"

#include <QList>
#include <QString>
#include <QStringList>

// The desktop entries (.desktop files) of the XDG application folders, read
// once for every reader of installed applications.
namespace Platform::DesktopEntries {

// A file larger than this is no desktop entry.
inline constexpr qsizetype maxEntryBytes = 256 * 1024;
// What one scan reads of all its files together; the files beyond are left
// out. A large installation's entries come to a few MiB.
inline constexpr qsizetype maxScanBytes = 64 * 1024 * 1024;

// The keys of the "Desktop Entry" group that a scan keeps, those its readers
// use; whatever else a file holds is passed over as it is read. A reader
// that needs another key adds it here.
const QStringList &keptKeys();

// One desktop file as read, with the kept keys of its "Desktop Entry" group.
struct File {
    QString id;      // desktop-file id without ".desktop"
    QString path;    // the .desktop file
    QString dataDir; // the data folder whose applications/ folder holds it
    KeyFile keys;

    // A value of the "Desktop Entry" group as written, or an empty string.
    QString value(const QString &key) const;
    // The same with the escapes of desktop-entry strings resolved.
    QString text(const QString &key) const;
    // An application entry that is neither Hidden nor NoDisplay.
    bool shownApplication() const;
};

// The desktop-file id of `file` below `appsDir`: its path there with the
// sub-folders joined by "-" and without ".desktop".
QString idOf(const QString &appsDir, const QString &file);

// Every desktop file of `<dataDir>/applications` and its sub-folders, in
// name order within a folder. An id found in an earlier data folder shadows
// the same id in later ones, whatever the earlier file holds: a Hidden entry
// in the user's folder removes the system's. Files that are not regular,
// that are larger than an entry ever is, or that have no "Desktop Entry"
// group are left out, and so is every file after `maxScanBytes` were read.
QList<File> read(const QStringList &dataDirsInPriorityOrder);

} // namespace Platform::DesktopEntries
