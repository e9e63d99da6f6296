/*
 * Looks for a way to bring the docker engine up through systemctl and reports the result as an
 * Outcome. start() finds the tool, asks the user's manager about each unit of userUnits() in turn
 * and starts the first one that is loaded. Failing that it looks for a system-wide docker.service,
 * for which it hands back advice text and runs nothing. File lookups go to the utility pool and
 * commands through Shell, so the awaiting thread stays free.
 */
#include "Ferrowick/features/docker/DockerEngineStarter.h"

#include "Ferrowick/engine/Strand.h"
#include "Ferrowick/services/Shell.h"
#include "Platform/net/ContainerTools.h"

#include <QCoroFuture>
#include <QtConcurrent/QtConcurrentRun>

namespace {

// Whether the service manager knows a unit ("loaded"; "not-found" otherwise).
QCoro::Task<bool> unitLoaded(QString systemctl, QStringList arguments, QString unit, double timeout)
{
    // The caller's arguments come first, so "--user" stands before the verb and picks the user's
    // manager, while an empty list asks the system's. The "--" keeps a unit name from being read
    // as an option.
    arguments << QStringLiteral("show") << QStringLiteral("--property=LoadState") << QStringLiteral("--value")
              << QStringLiteral("--") << unit;
    QFuture<Shell::Result> ran = Shell::runAsync(systemctl, arguments, std::nullopt, timeout);
    const Shell::Result r = co_await ran;
    // systemctl show can exit with 0 for a unit that does not exist, so the printed state has to
    // match too, once its newline is trimmed. A masked unit prints "masked" and counts as unknown.
    co_return r.status == 0 && r.stdout.trimmed() == u"loaded";
}

} // namespace

DockerEngineStarter::Environment DockerEngineStarter::Environment::system()
{
    Environment e;
    const auto locations = Platform::ContainerTools::fromEnvironment();
    e.systemctlCandidates = locations.systemctlCandidates;
    e.systemUnitDirectories = locations.systemUnitDirectories;
    e.debianFamily = Platform::ContainerTools::debianFamily();
    return e;
}

const QStringList &DockerEngineStarter::userUnits()
{
    static const QStringList units = {QStringLiteral("docker-desktop.service"), QStringLiteral("docker.service")};
    return units;
}

DockerEngineStarter::DockerEngineStarter() : DockerEngineStarter(Environment::system()) {}

DockerEngineStarter::DockerEngineStarter(Environment environment) : env_(std::move(environment)) {}

QCoro::Task<DockerEngineStarter::Outcome> DockerEngineStarter::start() const
{
    // The coroutine can outlive this object; after this copy it reads no member again.
    const Environment env = env_;
    const QString notFound = env.debianFamily ? debianNotFoundText : notFoundText;
    QFuture<std::optional<QString>> found = QtConcurrent::run(
        Pools::utility(), [env] { return Shell::which(QStringLiteral("systemctl"), env.systemctlCandidates, {}); });
    const std::optional<QString> systemctl = co_await found;
    if (!systemctl)
        co_return Outcome{std::nullopt, notFound, std::nullopt};

    for (const QString &unit : userUnits()) {
        // Named: GCC 12 destroys temporaries of an awaited expression twice.
        QCoro::Task<bool> query = unitLoaded(*systemctl, {QStringLiteral("--user")}, unit, env.queryTimeout);
        const bool known = co_await query;
        if (!known)
            continue;
        // --no-block: the engine comes up in its own time; the store looks
        // again a little later.
        QFuture<Shell::Result> ran = Shell::runAsync(*systemctl,
                                                     {QStringLiteral("--user"), QStringLiteral("start"),
                                                      QStringLiteral("--no-block"), QStringLiteral("--"), unit},
                                                     std::nullopt, env.startTimeout);
        const Shell::Result r = co_await ran;
        if (r.status == 0)
            co_return Outcome{unit, std::nullopt, std::nullopt};
        // The error is set even when the tool printed nothing, so a caller testing it still sees a
        // failure. The next unit is not tried.
        co_return Outcome{unit, r.stderr.trimmed(), std::nullopt};
    }
    // The engine of the distribution's package runs as the system's
    // docker.service. Its unit file tells without asking the system's
    // manager, which a session may not reach.
    const QString systemUnit = QStringLiteral("docker.service");
    QFuture<bool> onDisk = QtConcurrent::run(Pools::utility(), [env, systemUnit] {
        return Platform::ContainerTools::systemUnitExists(env.systemUnitDirectories, systemUnit);
    });
    bool systemService = co_await onDisk;
    if (!systemService) {
        // Asked only when no unit file was found on disk. A query that fails counts as no service
        // and ends in the not-found text.
        QCoro::Task<bool> query = unitLoaded(*systemctl, {}, systemUnit, env.queryTimeout);
        systemService = co_await query;
    }
    if (systemService)
        co_return Outcome{std::nullopt, std::nullopt, systemServiceText};
    co_return Outcome{std::nullopt, notFound, std::nullopt};
}
