/*
 * Lists the machine's IPv4 addresses, each with the traits of its interface. list() walks the
 * chain from getifaddrs() twice: first to collect IPv6 addresses by interface name, then to make
 * one entry per IPv4 address, joining the IPv6 addresses and the default-route mark by that name.
 * An interface with two IPv4 addresses therefore gives two entries, and one with IPv6 alone gives
 * none.
 */
#include "Platform/net/NetInterfaces.h"

#include "Platform/files/WholeFile.h"

#include <QFileInfo>
#include <QHash>

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>

namespace Platform::NetInterfaces {

QStringList defaultRouteInterfaces(const QByteArray &routeTable)
{
    constexpr unsigned routeUp = 0x1; // RTF_UP
    QStringList names;
    const QList<QByteArray> lines = routeTable.split('\n');
    for (qsizetype i = 1; i < lines.size(); ++i) { // the first line names the columns
        const QList<QByteArray> fields = lines[i].simplified().split(' ');
        // The columns used are 0 (name), 1 (destination), 3 (flags, in hex) and 7 (mask). The
        // empty piece after the last newline has a single field and is dropped here.
        if (fields.size() < 8)
            continue;
        bool ok = false;
        const unsigned flags = fields[3].toUInt(&ok, 16);
        if (fields[1] == "00000000" && fields[7] == "00000000" && ok && (flags & routeUp))
            names << QString::fromLatin1(fields[0]);
    }
    return names;
}

namespace {

// An address another host can reach this one by: not loopback, link-local,
// multicast, the old site-local range or an IPv4 one in disguise.
bool reachable(const in6_addr &a)
{
    return !IN6_IS_ADDR_UNSPECIFIED(&a) && !IN6_IS_ADDR_LOOPBACK(&a) && !IN6_IS_ADDR_LINKLOCAL(&a) &&
           !IN6_IS_ADDR_SITELOCAL(&a) && !IN6_IS_ADDR_MULTICAST(&a) && !IN6_IS_ADDR_V4MAPPED(&a) &&
           !IN6_IS_ADDR_V4COMPAT(&a);
}

// The reachable IPv6 addresses of each interface, by name.
QHash<QString, QStringList> ipv6Addresses(const ifaddrs *all)
{
    QHash<QString, QStringList> out;
    for (const ifaddrs *a = all; a; a = a->ifa_next) {
        // An entry may come without an address, so the pointer is tested before its family is
        // read.
        if (!a->ifa_addr || a->ifa_addr->sa_family != AF_INET6 || !a->ifa_name)
            continue;
        const auto *in = reinterpret_cast<const sockaddr_in6 *>(a->ifa_addr);
        char text[INET6_ADDRSTRLEN] = {};
        if (reachable(in->sin6_addr) && inet_ntop(AF_INET6, &in->sin6_addr, text, sizeof text))
            out[QString::fromLocal8Bit(a->ifa_name)] << QString::fromLatin1(text);
    }
    return out;
}

} // namespace

QList<Core::LanAddress::Interface> list(const QString &procRoot, const QString &sysRoot)
{
    QList<Core::LanAddress::Interface> out;
    ifaddrs *all = nullptr;
    if (getifaddrs(&all) != 0)
        return out;
    // An unreadable table counts as an empty one: the interfaces are still listed, none marked as
    // default route.
    const QStringList routed =
        defaultRouteInterfaces(WholeFile::read(procRoot + QStringLiteral("/net/route")).value_or(QByteArray()));
    const QHash<QString, QStringList> ipv6 = ipv6Addresses(all);
    for (const ifaddrs *a = all; a; a = a->ifa_next) {
        if (!a->ifa_addr || a->ifa_addr->sa_family != AF_INET || !a->ifa_name)
            continue;
        char text[INET_ADDRSTRLEN] = {};
        const auto *in = reinterpret_cast<const sockaddr_in *>(a->ifa_addr);
        if (!inet_ntop(AF_INET, &in->sin_addr, text, sizeof text))
            continue;
        Core::LanAddress::Interface i;
        i.name = QString::fromLocal8Bit(a->ifa_name);
        i.ipv4 = QString::fromLatin1(text);
        if (a->ifa_netmask)
            i.prefixLength = __builtin_popcount(reinterpret_cast<const sockaddr_in *>(a->ifa_netmask)->sin_addr.s_addr);
        i.up = (a->ifa_flags & IFF_UP) && (a->ifa_flags & IFF_RUNNING);
        i.loopback = a->ifa_flags & IFF_LOOPBACK;
        i.isVirtual = QFileInfo::exists(sysRoot + QStringLiteral("/devices/virtual/net/") + i.name);
        i.defaultRoute = routed.contains(i.name);
        i.ipv6 = ipv6.value(i.name);
        out << i;
    }
    // The entries hold their own copies of names and addresses, so the chain can go.
    freeifaddrs(all);
    return out;
}

} // namespace Platform::NetInterfaces
