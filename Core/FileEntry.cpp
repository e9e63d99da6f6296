/*
 * Compares and hashes file entries by value.
 */
#include "Core/FileEntry.h"

#include <QHashFunctions>

namespace Core {

bool FileEntry::samePhysicalFile(const FileEntry &other) const
{
    // Presence is checked first because two empty optionals would compare equal.
    return device && inode && other.device && other.inode && *device == *other.device && *inode == *other.inode;
}

size_t qHash(const FileEntry &e, size_t seed) noexcept
{
    // Hashing has_value() keeps an absent number distinct from 0.
    return qHashMulti(seed, e.path, e.size, e.modified.secondsSince1970, e.device.has_value(), e.device.value_or(0),
                      e.inode.has_value(), e.inode.value_or(0));
}

} // namespace Core
