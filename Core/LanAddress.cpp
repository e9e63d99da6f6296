/*
 * Picks one interface address in a single pass: unusable interfaces are skipped, and the rest
 * compete by rank, where the lowest number wins.
 */
#include "Core/LanAddress.h"

#include <algorithm>

namespace Core::LanAddress {

namespace {

// Names of software interfaces that a kernel without sysfs's virtual list
// would still show: container bridges, veth pairs, tunnels, VPNs.
bool virtualName(const QString &name)
{
    static const QLatin1String prefixes[] = {
        QLatin1String("lo"),      QLatin1String("docker"),  QLatin1String("br-"),   QLatin1String("virbr"),
        QLatin1String("veth"),    QLatin1String("tun"),     QLatin1String("tap"),   QLatin1String("wg"),
        QLatin1String("zt"),      QLatin1String("vboxnet"), QLatin1String("vmnet"), QLatin1String("cni"),
        QLatin1String("flannel"), QLatin1String("podman"),
    };
    // Names match by case-sensitive prefix, so docker0 and br-1a2b are both caught, while a plain
    // br0 passes this test.
    return std::any_of(std::begin(prefixes), std::end(prefixes), [&](QLatin1String p) { return name.startsWith(p); });
}

int rank(const Interface &i)
{
    // The default route outranks the name, so a Wi-Fi interface holding it beats a wired one
    // without it.
    if (i.defaultRoute)
        return 0;
    if (i.name.startsWith(QLatin1String("en")) || i.name.startsWith(QLatin1String("eth")))
        return 1;
    if (i.name.startsWith(QLatin1String("wl")))
        return 2;
    return 3;
}

} // namespace

std::optional<Choice> choose(const QList<Interface> &interfaces)
{
    const Interface *best = nullptr;
    for (const Interface &i : interfaces) {
        if (!i.up || i.loopback || i.isVirtual || virtualName(i.name) || i.ipv4.isEmpty())
            continue;
        // The strict comparison keeps the earlier of two equal ranks, so list order breaks ties.
        if (!best || rank(i) < rank(*best))
            best = &i;
    }
    if (!best)
        return std::nullopt;
    // value(0) gives an empty string when the interface has no IPv6 address.
    return Choice{best->ipv4, best->prefixLength, best->ipv6.value(0)};
}

} // namespace Core::LanAddress
