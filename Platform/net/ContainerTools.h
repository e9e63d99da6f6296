#pragma once

#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

// Where the container tools of a Linux desktop live: the docker command-line
// tool, the engine sockets it talks to, the Homebrew tool and the service
// manager's control tool.
namespace Platform::ContainerTools {

struct Locations {
    // Tried in order before the standard folders.
    QStringList dockerCandidates;
    // Engine sockets, tested in order for existence only.
    QStringList dockerSockets;
    QStringList brewCandidates;
    QStringList systemctlCandidates;
    // Where the system's service manager keeps unit files, the one that
    // overrides the others first.
    QStringList systemUnitDirectories;
};

// The locations for a home folder, the runtime folder ($XDG_RUNTIME_DIR, may
// be empty) and the value of DOCKER_HOST (may be empty; only a "unix://"
// endpoint names a socket file).
Locations locations(const QString &home, const QString &runtimeDir, const QString &dockerHost);

// The same, read from an environment.
Locations fromEnvironment(const QProcessEnvironment &env = QProcessEnvironment::systemEnvironment());

// Whether the system has a unit of that name ("docker.service") it could
// start: the first of the directories that holds the name decides, and a
// unit masked there (a link to /dev/null) or a dangling link is none.
bool systemUnitExists(const QStringList &directories, const QString &unit);

// Whether the system is Debian or built on it (os-release names "debian" as
// its ID or among ID_LIKE), where the docker engine is the package
// docker.io.
bool debianFamily(const QString &osRelease = QStringLiteral("/etc/os-release"));

} // namespace Platform::ContainerTools
