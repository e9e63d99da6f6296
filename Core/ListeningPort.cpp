/*
 * Builds a socket's row identity and a hash over the same four fields equality compares.
 */
#include "Core/ListeningPort.h"

namespace Core {

QString ListeningPort::id() const { return QString::number(pid) + QLatin1Char(':') + QString::number(port); }

size_t qHash(const ListeningPort &p, size_t seed) noexcept
{
    return qHashMulti(seed, p.port, p.pid, p.loopbackOnly, p.ipv6);
}

} // namespace Core
