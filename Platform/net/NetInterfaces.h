#pragma once

#include "Core/LanAddress.h"

#include <QList>
#include <QString>

// The IPv4 addresses of this computer's network interfaces.
namespace Platform::NetInterfaces {

// Every IPv4 address the system lists (getifaddrs), with the interface's
// reachable IPv6 addresses, its state, whether the kernel lists it among its virtual devices
// (<sysRoot>/devices/virtual/net) and whether it holds the default route
// (<procRoot>/net/route). Empty when the system gives no list.
QList<Core::LanAddress::Interface> list(const QString &procRoot = QStringLiteral("/proc"),
                                        const QString &sysRoot = QStringLiteral("/sys"));

// The names of the interfaces a route table (the text of /proc/net/route)
// sends the default route through.
QStringList defaultRouteInterfaces(const QByteArray &routeTable);

} // namespace Platform::NetInterfaces
