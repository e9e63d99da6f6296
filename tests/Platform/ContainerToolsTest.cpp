/*
 * Checks two pure functions: one lists the places to look for container and service tools, the
 * other reads a docker-proxy command line. Both get their input as arguments instead of from the
 * system, so the results do not depend on what is installed.
 */
#include "Platform/ContainerTools.h"
#include "Platform/DockerProxy.h"

#include "common/Table.h"

#include <gtest/gtest.h>

TEST(ContainerTools, LocationsFollowTheHomeTheRuntimeFolderAndDockerHost)
{
    const auto l = Platform::ContainerTools::locations("/home/u", "/run/user/1000", "unix:///srv/d.sock");
    EXPECT_EQ(l.dockerCandidates, (QStringList{"/home/u/.docker/bin/docker", "/home/u/.rd/bin/docker",
                                               "/usr/bin/docker", "/usr/local/bin/docker"}));
    EXPECT_EQ(l.dockerSockets,
              (QStringList{"/var/run/docker.sock", "/run/user/1000/docker.sock", "/home/u/.docker/desktop/docker.sock",
                           "/home/u/.colima/default/docker.sock", "/home/u/.rd/docker.sock", "/srv/d.sock"}));
    EXPECT_EQ(l.brewCandidates, (QStringList{"/home/linuxbrew/.linuxbrew/bin/brew", "/home/u/.linuxbrew/bin/brew"}));
    EXPECT_EQ(l.systemctlCandidates, (QStringList{"/usr/bin/systemctl", "/bin/systemctl"}));
}

TEST(ContainerTools, WithoutAHomeOrWithOddValuesOnlyTheFixedPlacesRemain)
{
    // An empty home, a relative runtime folder and a tcp host each add nothing, rather than
    // producing broken paths.
    const auto l = Platform::ContainerTools::locations("", "relative/run", "tcp://10.0.0.2:2375");
    EXPECT_EQ(l.dockerCandidates, (QStringList{"/usr/bin/docker", "/usr/local/bin/docker"}));
    EXPECT_EQ(l.dockerSockets, QStringList{"/var/run/docker.sock"});
    EXPECT_EQ(l.brewCandidates, QStringList{"/home/linuxbrew/.linuxbrew/bin/brew"});
    EXPECT_EQ(Platform::ContainerTools::locations("/", "", "unix://relative.sock").dockerSockets,
              QStringList{"/var/run/docker.sock"});
}

TEST(DockerProxy, ReadsTheHostAddressAndPortOfItsCommandLine)
{
    using Platform::DockerProxy::Published;
    struct Row {
        const char *name;
        QStringList arguments;
        std::optional<Published> published;
    };
    // The host port is the one required value and must lie in 1 to 65535; 70000 is refused, not
    // wrapped to 4464. A missing protocol means tcp, a missing address stays empty and a missing
    // container port stays unset. Flags work with one or two dashes, and with the value after a
    // space or '='.
    TestTable::forEach<Row>(
        {
            {"the engine's own form",
             {"/usr/bin/docker-proxy", "-proto", "tcp", "-host-ip", "0.0.0.0", "-host-port", "5432", "-container-ip",
              "172.18.0.2", "-container-port", "5432", "-use-listen-fd"},
             Published{"tcp", "0.0.0.0", 5432, 5432}},
            {"a container port of its own",
             {"docker-proxy", "-host-ip", "127.0.0.1", "-host-port", "15432", "--container-port=5432"},
             Published{"tcp", "127.0.0.1", 15432, 5432}},
            {"values after '=' and two dashes",
             {"docker-proxy", "--proto=udp", "--host-ip=::", "--host-port=53"},
             Published{"udp", "::", 53, std::nullopt}},
            {"no protocol given", {"docker-proxy", "-host-port", "8080"}, Published{"tcp", "", 8080, std::nullopt}},
            {"no port", {"docker-proxy", "-proto", "tcp", "-host-ip", "0.0.0.0"}, std::nullopt},
            {"a port out of range", {"docker-proxy", "-host-port", "70000"}, std::nullopt},
            {"port 0", {"docker-proxy", "-host-port", "0"}, std::nullopt},
            {"nothing", {}, std::nullopt},
        },
        [](const Row &row) { EXPECT_EQ(Platform::DockerProxy::parseArguments(row.arguments), row.published); });
}
