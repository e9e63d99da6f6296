/*
 * Checks where container tools are looked for, whether a system unit exists, how a docker-proxy
 * command line is read and how a Debian-like system is recognised. The lookups take their home,
 * runtime folder, host value, directories and file path as arguments, so the cases run on plain
 * strings or in a temporary folder, whatever is installed on the machine. Table rows pair an input
 * with the expected result and share one check.
 */
#include "Platform/net/ContainerTools.h"
#include "Platform/net/DockerProxy.h"

#include "common/Table.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>

namespace {
// Leaves an empty file behind. The assertion returns from this helper only, so after a failed open
// the calling row still runs its own check.
void touch(const QString &path)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << path.toStdString();
}
} // namespace

TEST(ContainerTools, LocationsFollowTheHomeTheRuntimeFolderAndDockerHost)
{
    const auto l = Platform::ContainerTools::locations("/home/u", "/run/user/1000", "unix:///srv/d.sock");
    // Comparing whole lists pins the order as well as the entries: here the places under the home
    // come before the system ones.
    EXPECT_EQ(l.dockerCandidates, (QStringList{"/home/u/.docker/bin/docker", "/home/u/.rd/bin/docker",
                                               "/usr/bin/docker", "/usr/local/bin/docker"}));
    EXPECT_EQ(l.dockerSockets,
              (QStringList{"/var/run/docker.sock", "/run/user/1000/docker.sock", "/home/u/.docker/desktop/docker.sock",
                           "/home/u/.colima/default/docker.sock", "/home/u/.rd/docker.sock", "/srv/d.sock"}));
    EXPECT_EQ(l.brewCandidates, (QStringList{"/home/linuxbrew/.linuxbrew/bin/brew", "/home/u/.linuxbrew/bin/brew"}));
    EXPECT_EQ(l.systemctlCandidates, (QStringList{"/usr/bin/systemctl", "/bin/systemctl"}));
    EXPECT_EQ(l.systemUnitDirectories,
              (QStringList{"/etc/systemd/system", "/usr/lib/systemd/system", "/lib/systemd/system"}));
}

TEST(ContainerTools, ASystemUnitCountsWhereTheFirstDirectoryHoldingItSaysSo)
{
    // Three directories in the service manager's order, the first overriding.
    struct Row {
        const char *name;
        std::function<void(const QString &etc, const QString &lib)> make;
        bool exists;
    };
    TestTable::forEach<Row>(
        {
            {"none anywhere", [](const QString &, const QString &) {}, false},
            {"the vendor's file", [](const QString &, const QString &lib) { touch(lib + "/docker.service"); }, true},
            {"a link to the vendor's file",
             [](const QString &etc, const QString &lib) {
                 touch(lib + "/docker.service");
                 QFile::link(lib + "/docker.service", etc + "/docker.service");
             },
             true},
            {"masked over the vendor's file",
             [](const QString &etc, const QString &lib) {
                 touch(lib + "/docker.service");
                 // A unit linked to /dev/null is how systemd masks it. The entry in etc settles
                 // the answer, so the file in lib must not be reached.
                 QFile::link("/dev/null", etc + "/docker.service");
             },
             false},
            {"a dangling link",
             [](const QString &etc, const QString &) { QFile::link(etc + "/gone", etc + "/docker.service"); }, false},
            {"another unit only", [](const QString &, const QString &lib) { touch(lib + "/docker.socket"); }, false},
        },
        [](const Row &row) {
            // Each row gets its own root, or a unit left by an earlier row would decide a later
            // one.
            QTemporaryDir root;
            const QString etc = root.path() + "/etc", lib = root.path() + "/lib";
            QDir().mkpath(etc);
            QDir().mkpath(lib);
            row.make(etc, lib);
            // The directory in the middle is not there, and the search has to go on past it: the
            // row with only the vendor's file is found in the last place.
            const QStringList directories{etc, root.path() + "/missing", lib};
            EXPECT_EQ(Platform::ContainerTools::systemUnitExists(directories, "docker.service"), row.exists);
        });
    QTemporaryDir root;
    touch(root.path() + "/docker.service");
    EXPECT_FALSE(Platform::ContainerTools::systemUnitExists({root.path() + "/sub"}, "../docker.service"));
    EXPECT_FALSE(Platform::ContainerTools::systemUnitExists({}, "docker.service"));
}

TEST(ContainerTools, WithoutAHomeOrWithOddValuesOnlyTheFixedPlacesRemain)
{
    // With no home the entries under it are dropped, not built from an empty prefix. A relative
    // runtime folder and a tcp host name no socket path, so they add nothing.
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
        // No value means the arguments publish nothing usable. That hangs on the host port alone:
        // the protocol falls back to tcp, the address to empty and the container port to none.
        std::optional<Published> published;
    };
    // One or two dashes and "-name value" or "--name=value" may be mixed in one command line. A
    // host port must lie in 1 to 65535, so both 0 and 70000 give no result.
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

// Debian and the systems built on it name "debian" as their ID or in ID_LIKE.
TEST(ContainerTools, DebianFamilyFromOsRelease)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    struct Row {
        const char *name;
        QByteArray text;
        bool debian;
    };
    // The match is on whole words of ID and ID_LIKE: "ubuntu debian" holds the word, "debianish"
    // does not, and PRETTY_NAME has no say.
    TestTable::forEach<Row>(
        {
            {"Debian", "PRETTY_NAME=\"Debian GNU/Linux 12 (bookworm)\"\nID=debian\nVERSION_ID=\"12\"\n", true},
            {"Ubuntu", "NAME=\"Ubuntu\"\nID=ubuntu\nID_LIKE=debian\n", true},
            {"Mint, quoted", "ID=linuxmint\nID_LIKE=\"ubuntu debian\"\n", true},
            {"Fedora", "ID=fedora\nVERSION_ID=40\n", false},
            {"a name that only contains it", "ID=notdebian\nID_LIKE=\"debianish\"\n", false},
            {"elsewhere in a line", "PRETTY_NAME=\"not debian\"\nID=arch\n", false},
        },
        [&](const Row &row) {
            const QString path = dir.filePath("os-release");
            QFile f(path);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
            f.write(row.text);
            // The text may still sit in QFile's buffer; closing writes it out before the check
            // opens the same path by itself.
            f.close();
            EXPECT_EQ(Platform::ContainerTools::debianFamily(path), row.debian);
        });
    EXPECT_FALSE(Platform::ContainerTools::debianFamily(dir.filePath("missing")));
}
