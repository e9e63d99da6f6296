/*
 * Checks which interface choose() offers as the address other machines can reach. Interfaces that
 * are down, loopback, virtual, or of a container or VPN kind drop out first; among the rest the
 * default route wins, then wired before Wi-Fi. With none left the result is empty.
 */
#include "Core/LanAddress.h"
#include "common/Table.h"

#include <gtest/gtest.h>

using Core::LanAddress::Interface;

namespace {
Interface up(const char *name, const char *ip, bool defaultRoute = false, bool isVirtual = false)
{
    // 24 is the prefix length, followed by up and not loopback. Tests override just the last two
    // flags.
    return Interface{name, ip, 24, true, false, isVirtual, defaultRoute};
}
} // namespace

TEST(LanAddress, ChoosesTheInterfaceOthersReachUsBy)
{
    struct Case {
        const char *name;
        QList<Interface> interfaces;
        std::optional<QString> ip;
    };
    Interface down = up("enp3s0", "192.168.1.9");
    down.up = false;
    Interface loopback{"lo", "127.0.0.1", 8, true, true, false, false};
    // The container and VPN entries leave the virtual flag false, so that flag alone cannot
    // exclude them; tun0 loses although it holds the default route. lxcbr0 covers the flag itself.
    TestTable::forEach<Case>(
        {
            {"nothing", {}, std::nullopt},
            {"loopback only", {loopback}, std::nullopt},
            {"wired", {loopback, up("enp3s0", "192.168.1.5")}, "192.168.1.5"},
            {"Wi-Fi", {up("wlp2s0", "10.0.0.7")}, "10.0.0.7"},
            {"default route wins over order",
             {up("enp3s0", "192.168.1.5"), up("wlp2s0", "10.0.0.7", true)},
             "10.0.0.7"},
            {"no default route: wired before Wi-Fi",
             {up("wlp2s0", "10.0.0.7"), up("eth0", "192.168.1.5")},
             "192.168.1.5"},
            {"container and VPN interfaces skipped, even with the route",
             {up("docker0", "172.17.0.1"), up("br-1a2b", "172.18.0.1"), up("veth12", "169.254.1.1"),
              up("tun0", "10.8.0.2", true), up("wg0", "10.9.0.2"), up("wlan0", "192.168.0.20")},
             "192.168.0.20"},
            {"kernel's virtual devices skipped", {up("lxcbr0", "10.0.3.1", false, true)}, std::nullopt},
            {"an interface that is down", {down}, std::nullopt},
        },
        [](const Case &c) {
            const auto choice = Core::LanAddress::choose(c.interfaces);
            // Reduces the choice to its address, so that no choice compares equal to nullopt.
            EXPECT_EQ(choice ? std::optional(choice->ip) : std::nullopt, c.ip);
        });
    EXPECT_EQ(Core::LanAddress::choose({up("eth0", "192.168.1.5")})->prefixLength, 24);
}
