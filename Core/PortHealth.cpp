/*
 * Turns a probe's outcome into display text and into a hash, each through a visitor with one
 * overload per alternative. An alternative added to the variant does not compile until both
 * visitors handle it.
 */
#include "Core/PortHealth.h"

namespace Core {

QString PortHealth::summary() const
{
    struct Visitor {
        QString operator()(const Unknown &) const { return QStringLiteral("Checking\u2026"); }
        QString operator()(const Healthy &h) const { return QStringLiteral("HTTP ") + QString::number(h.status); }
        QString operator()(const Unhealthy &u) const { return u.reason; }
        QString operator()(const Service &s) const { return s.name; }
    };
    return std::visit(Visitor{}, value);
}

size_t qHash(const PortHealth &h, size_t seed) noexcept
{
    struct Visitor {
        size_t seed;
        // The leading number differs per alternative, so an Unhealthy and a Service holding the
        // same text feed different input to the hash.
        size_t operator()(const PortHealth::Unknown &) const { return qHashMulti(seed, 0); }
        size_t operator()(const PortHealth::Healthy &v) const { return qHashMulti(seed, 1, v.status); }
        size_t operator()(const PortHealth::Unhealthy &v) const { return qHashMulti(seed, 2, v.reason); }
        size_t operator()(const PortHealth::Service &v) const { return qHashMulti(seed, 3, v.name); }
    };
    return std::visit(Visitor{seed}, h.value);
}

} // namespace Core
