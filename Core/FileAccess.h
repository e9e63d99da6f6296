#pragma once

#include "Core/Date.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>

namespace Core {

// The file-system operations the library's two walks need (project detection,
// build artifacts). The application hands in the real file system; tests hand
// in a fake tree.
class FileAccess {
public:
    virtual ~FileAccess() = default;

    // Entry names of a folder, hidden ones included, in no particular order;
    // nothing when the folder cannot be listed.
    virtual std::optional<QStringList> contentsOfDirectory(const QString &path) const = 0;
    // Whether the path exists, following symbolic links; `isDirectory` tells
    // whether what it leads to is a folder.
    virtual bool fileExists(const QString &path, bool *isDirectory = nullptr) const = 0;
    // Whether the path itself is a symbolic link (not followed).
    virtual bool isSymbolicLink(const QString &path) const = 0;
    // A file's bytes, at most `maxBytes`; nothing when it cannot be read.
    virtual std::optional<QByteArray> contents(const QString &path, qint64 maxBytes = 16 * 1024 * 1024) const = 0;

    struct Entry {
        QString path;
        QString name;
        bool isDirectory = false;
        std::optional<Date> modified; // content modification; absent when unreadable
    };

    // A depth-first walk below a folder that passes over hidden entries and
    // the insides of packages, never follows symbolic links, and can be told
    // to skip the descendants of the entry it returned last.
    class Enumerator {
    public:
        virtual ~Enumerator() = default;
        virtual std::optional<Entry> next() = 0;
        virtual void skipDescendants() = 0;
    };
    // Nothing when the folder cannot be enumerated.
    virtual std::unique_ptr<Enumerator> enumerator(const QString &root) const = 0;
};

} // namespace Core
