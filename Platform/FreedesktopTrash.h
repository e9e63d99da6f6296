#pragma once

#include "Platform/Paths.h"

#include <QDateTime>
#include <QString>
#include <QtGlobal>
#include <variant>

namespace Platform {

// Our own implementation of the freedesktop.org Trash. An item on the file
// system of the home trash ($XDG_DATA_HOME/Trash) goes there; an item on any
// other file system goes to the trash at the top of its mount: the shared
// `.Trash/<uid>` when `.Trash` is a real folder with the sticky bit, else
// `.Trash-<uid>`. Missing trash folders are created 0700.
//
// For each item the `.trashinfo` is claimed first (exclusive create), then
// the item is renamed into `files/` without replacing anything. Every failure
// removes only the `.trashinfo` this call created and leaves the item where it
// was. Items are never copied: a move that would cross file systems fails.
//
// Names in the trash: the item's own name, else "stem.2.ext", "stem.3.ext", …
// (the number goes before the last extension; a name without one, or a hidden
// name like ".profile", gets ".2", ".3", … at its end). Names are shortened so
// the `.trashinfo` name still fits the file system's limit.
//
// `Path` in the `.trashinfo` is always the absolute original path (its folder
// resolved through symbolic links), percent-encoded.
class FreedesktopTrash {
public:
    struct Moved {
        QString location; // the item's new path, in the trash's files/ folder
        QString infoPath; // its .trashinfo
        friend bool operator==(const Moved &, const Moved &) = default;
    };
    struct Failure {
        QString reason; // a sentence for the user, e.g. "No such file or directory"
        friend bool operator==(const Failure &, const Failure &) = default;
    };
    using Outcome = std::variant<Moved, Failure>;

    FreedesktopTrash(Paths paths, quint32 uid);

    // Moves one item (an absolute path; a symbolic link is moved, never what
    // it points to). Stateless apart from the file system: callable from any
    // thread at once.
    Outcome moveToTrash(const QString &path, const QDateTime &deletionDate = QDateTime::currentDateTime()) const;

    // $XDG_DATA_HOME/Trash
    QString homeTrash() const;

    // The text of a .trashinfo file for an item at `absolutePath`.
    static QByteArray infoText(const QByteArray &absolutePath, const QDateTime &deletionDate);

private:
    Paths paths_;
    quint32 uid_;
};

} // namespace Platform
