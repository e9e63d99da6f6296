/*
 * Hashes the process first and uses the result to seed `leftBy`.
 */
#include "Core/Orphan.h"

namespace Core {

size_t qHash(const Orphan &o, size_t seed) noexcept { return qHashMulti(qHash(o.process, seed), o.leftBy); }

} // namespace Core
