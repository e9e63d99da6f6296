#pragma once

#include "Core/Date.h"

#include <QString>
#include <QtGlobal>
#include <optional>

namespace Core {

// One file found by a scan.
struct FileEntry {
    QString path;     // absolute path
    quint64 size = 0; // bytes, as the scanner measured them
    Date modified;    // last content modification

    // Where the scanner could read them, the file's device and inode. Two
    // entries with equal values are two names (hard links) of one physical
    // file; absent values never match anything.
    std::optional<quint64> device = std::nullopt;
    std::optional<quint64> inode = std::nullopt;

    QString id() const { return path; }

    // True when both entries name the same physical file.
    bool samePhysicalFile(const FileEntry &other) const;

    friend bool operator==(const FileEntry &, const FileEntry &) = default;
};

size_t qHash(const FileEntry &e, size_t seed = 0) noexcept;

} // namespace Core
