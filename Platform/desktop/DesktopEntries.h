#pragma once

#include "Platform/files/KeyFile.h"

#include <QList>
#include <QString>
#include <QStringList>

// The desktop entries (.desktop files) of the XDG application folders, read
// once for every reader of installed applications.
namespace Platform::DesktopEntries {

// One desktop file as read, with its "Desktop Entry" group's keys.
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
// group are left out.
QList<File> read(const QStringList &dataDirsInPriorityOrder);

} // namespace Platform::DesktopEntries
