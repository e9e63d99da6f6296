#include "Platform/net/ContainerTools.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace Platform::ContainerTools {

Locations locations(const QString &home, const QString &runtimeDir, const QString &dockerHost)
{
    Locations l;
    // Without a home folder the places inside it are left out rather than
    // looked for under "/".
    const bool hasHome = QDir::isAbsolutePath(home) && home != u"/";
    const auto inHome = [&](QStringList &list, const QString &suffix) {
        if (hasHome)
            list << home + suffix;
    };
    // Docker Desktop and Rancher Desktop keep their own copy in the home
    // folder; the distribution's packages and the static download come next.
    inHome(l.dockerCandidates, QStringLiteral("/.docker/bin/docker"));
    inHome(l.dockerCandidates, QStringLiteral("/.rd/bin/docker"));
    l.dockerCandidates << QStringLiteral("/usr/bin/docker") << QStringLiteral("/usr/local/bin/docker");
    l.dockerSockets << QStringLiteral("/var/run/docker.sock");
    // Rootless docker listens in the user's runtime folder.
    if (QDir::isAbsolutePath(runtimeDir))
        l.dockerSockets << QDir::cleanPath(runtimeDir) + QStringLiteral("/docker.sock");
    inHome(l.dockerSockets, QStringLiteral("/.docker/desktop/docker.sock"));
    inHome(l.dockerSockets, QStringLiteral("/.colima/default/docker.sock"));
    inHome(l.dockerSockets, QStringLiteral("/.rd/docker.sock"));
    const QString unixScheme = QStringLiteral("unix://");
    if (dockerHost.startsWith(unixScheme)) {
        const QString path = dockerHost.mid(unixScheme.size());
        if (QDir::isAbsolutePath(path))
            l.dockerSockets << QDir::cleanPath(path);
    }
    l.brewCandidates << QStringLiteral("/home/linuxbrew/.linuxbrew/bin/brew");
    inHome(l.brewCandidates, QStringLiteral("/.linuxbrew/bin/brew"));
    l.systemctlCandidates = {QStringLiteral("/usr/bin/systemctl"), QStringLiteral("/bin/systemctl")};
    l.systemUnitDirectories = {QStringLiteral("/etc/systemd/system"), QStringLiteral("/usr/lib/systemd/system"),
                               QStringLiteral("/lib/systemd/system")};
    return l;
}

Locations fromEnvironment(const QProcessEnvironment &env)
{
    return locations(QDir::cleanPath(env.value(QStringLiteral("HOME"))), env.value(QStringLiteral("XDG_RUNTIME_DIR")),
                     env.value(QStringLiteral("DOCKER_HOST")));
}

bool systemUnitExists(const QStringList &directories, const QString &unit)
{
    if (unit.isEmpty() || unit.contains(QLatin1Char('/')))
        return false;
    for (const QString &directory : directories) {
        const QFileInfo entry(directory + QLatin1Char('/') + unit);
        // An entry here hides the ones in the directories after it, even
        // when it only masks the unit.
        if (entry.exists() || entry.isSymLink())
            return entry.isFile();
    }
    return false;
}

bool debianFamily(const QString &osRelease)
{
    QFile file(osRelease);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    // A few short lines of KEY=value, the value maybe quoted.
    for (const QByteArray &raw : file.read(64 * 1024).split('\n')) {
        const QByteArray line = raw.trimmed();
        const qsizetype equals = line.indexOf('=');
        if (equals <= 0)
            continue;
        const QByteArray key = line.left(equals);
        if (key != "ID" && key != "ID_LIKE")
            continue;
        QByteArray value = line.mid(equals + 1);
        if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front())
            value = value.mid(1, value.size() - 2);
        if (value.split(' ').contains("debian"))
            return true;
    }
    return false;
}

} // namespace Platform::ContainerTools
