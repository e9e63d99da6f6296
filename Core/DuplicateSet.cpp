/*
 * Derives a set's sizes from its first file, taking all copies as equally large: three of 10 bytes
 * waste 20.
 */
#include "Core/DuplicateSet.h"

#include <QHashFunctions>

namespace Core {

quint64 DuplicateSet::size() const { return files.isEmpty() ? 0 : files.first().size; }

quint64 DuplicateSet::wasted() const { return files.isEmpty() ? 0 : size() * quint64(files.size() - 1); }

size_t qHash(const DuplicateSet &s, size_t seed) noexcept
{
    seed = qHash(s.hash, seed);
    for (const FileEntry &f : s.files)
        seed = qHash(f, seed);
    return seed;
}

} // namespace Core
