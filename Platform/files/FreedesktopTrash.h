#pragma once

#include "Platform/base/UniqueFd.h"
#include "Platform/files/MoveRoot.h"
#include "Platform/files/Paths.h"

#include <QDateTime>
#include <QString>
#include <QtGlobal>
#include <optional>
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
// A move stays inside the folder its item was found in (a MoveRoot): hold()
// checks that the root's path still leads to the same folder and holds that
// folder open; open() reaches the item's folder from it one folder at a time,
// never through a link, never across a mount, and reads back where that
// descriptor really is; the caller judges that path; moveToTrash() records it
// and renames through the same descriptor. A name swapped for a link, or a
// folder renamed or mounted over meanwhile, can make the open fail, never
// redirect the move.
//
// `Path` in the `.trashinfo` is always the absolute original path (its folder
// as read back from the descriptor, so free of links), percent-encoded.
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

    // One item whose folder is held open.
    struct Item {
        UniqueFd folder;       // reached without following any link
        QByteArray folderPath; // where `folder` is, read back from it
        QByteArray name;       // the item's own name in it, never followed
        // The file the name must still be when it moves, when the caller
        // knows which file it listed.
        std::optional<FileIdentity> listed;

        // The item's absolute path: what to judge before moving it.
        QString path() const;
    };
    using Opened = std::variant<Item, Failure>;

    FreedesktopTrash(Paths paths, quint32 uid);

    // A root held open for the moves of one call.
    struct HeldRoot {
        UniqueFd folder; // the folder the root names, checked to be the one found
        QString path;    // the root's path, as shown
        MoveRoot::Kind kind = MoveRoot::Kind::folder;
    };
    using Held = std::variant<HeldRoot, Failure>;

    // Holds the root's folder open, once its path still resolves to where it
    // did when the root was found, the folder there is that same folder
    // (reached from "/" without following any link) and, for a cache, is not
    // a mount point of its own. Nothing is created or moved.
    static Held hold(const MoveRoot &root);

    // Opens the folder of `path`, which must name an item below the held
    // root (the root's path, then one or more names, none of them empty, "."
    // or ".."): every folder between is opened from the one above it without
    // following a link or crossing into another mount, and must still lie
    // below the root once read back. Nothing is created or moved.
    static Opened open(const HeldRoot &root, const QString &path);

    // Moves an opened item (a symbolic link is moved, never what it points
    // to), recording `item.path()` as its origin. With `item.listed`, what
    // arrived in the Trash is looked at: another file that took the name
    // while it moved goes back where it was, and the move fails. Stateless apart from the
    // file system: callable from any thread at once.
    Outcome moveToTrash(const Item &item, const QDateTime &deletionDate = QDateTime::currentDateTime()) const;

    // hold(), open() and moveToTrash() with nothing judged between them.
    Outcome moveToTrash(const MoveRoot &root, const QString &path,
                        const QDateTime &deletionDate = QDateTime::currentDateTime()) const;

    // $XDG_DATA_HOME/Trash
    QString homeTrash() const;

    // The text of a .trashinfo file for an item at `absolutePath`.
    static QByteArray infoText(const QByteArray &absolutePath, const QDateTime &deletionDate);

private:
    Paths paths_;
    quint32 uid_;
};

} // namespace Platform
