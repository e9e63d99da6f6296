/*
 * Hashes an application record over the same five fields its defaulted equality compares, so equal
 * records hash alike.
 */
#include "Core/AppDescriptor.h"

#include "Core/HashSupport.h"

namespace Core {

size_t qHash(const AppDescriptor &a, size_t seed) noexcept
{
    seed = qHashMulti(seed, a.pid);
    seed = HashSupport::optional(a.bundleID, seed);
    seed = qHashMulti(seed, a.name);
    seed = HashSupport::optional(a.bundlePath, seed);
    return qHashMulti(seed, a.isActive);
}

} // namespace Core
