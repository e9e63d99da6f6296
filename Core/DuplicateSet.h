#pragma once

#include "Core/FileEntry.h"

#include <QList>
#include <QString>

namespace Core {

// One group of files with identical contents.
struct DuplicateSet {
    QString hash;           // the set's identifier (a fresh unique value per set, not the content hash)
    QList<FileEntry> files; // in the order the grouping produced them

    QString id() const { return hash; }

    // Size of the first file; 0 for an empty set.
    quint64 size() const;
    // Bytes that keeping only one copy would free.
    quint64 wasted() const;

    friend bool operator==(const DuplicateSet &, const DuplicateSet &) = default;
};

size_t qHash(const DuplicateSet &s, size_t seed = 0) noexcept;

} // namespace Core
