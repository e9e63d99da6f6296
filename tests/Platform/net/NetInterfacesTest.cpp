/*
 * Checks which interfaces a route table in text form names as the default route.
 */
#include "Platform/net/NetInterfaces.h"

#include <gtest/gtest.h>

TEST(NetInterfaces, TheDefaultRouteComesFromTheRouteTable)
{
    // Both wlp2s0 and tun0 have a row with destination and mask 0, but tun0's flags are 0000,
    // without the up bit that 0003 includes.
    const QByteArray table = "Iface\tDestination\tGateway \tFlags\tRefCnt\tUse\tMetric\tMask\t\tMTU\tWindow\tIRTT\n"
                             "wlp2s0\t00000000\t0101A8C0\t0003\t0\t0\t600\t00000000\t0\t0\t0\n"
                             "wlp2s0\t0001A8C0\t00000000\t0001\t0\t0\t600\t00FFFFFF\t0\t0\t0\n"
                             "docker0\t000011AC\t00000000\t0001\t0\t0\t0\t0000FFFF\t0\t0\t0\n"
                             "tun0\t00000000\t00000000\t0000\t0\t0\t50\t00000000\t0\t0\t0\n";
    EXPECT_EQ(Platform::NetInterfaces::defaultRouteInterfaces(table), QStringList{"wlp2s0"});
    EXPECT_TRUE(Platform::NetInterfaces::defaultRouteInterfaces("").isEmpty());
}
