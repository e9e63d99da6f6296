#pragma once

#include <QCoroTask>
#include <QString>
#include <QStringList>

#include <optional>

// Brings the docker engine up the way a Linux desktop runs it for its user:
// the user service of Docker Desktop ("docker-desktop") or of rootless docker
// ("docker"), through the user's own service manager. An engine that runs as
// a system service needs the administrator; for that, and when there is no
// such service, it says which command starts the engine. It never asks for
// privileges itself.
class DockerEngineStarter {
public:
    struct Environment {
        QStringList systemctlCandidates;   // the service manager's control tool, tried in order
        QStringList systemUnitDirectories; // the system's unit files, the overriding one first
        double queryTimeout = 10;
        double startTimeout = 60;
        // The system installs Debian's packages, whose engine is docker.io.
        bool debianFamily = false;

        static Environment system();
    };

    // What came of it: a user service asked to start (`unit`, nothing
    // else), a failure to show as one (`error`), or, for an engine only the
    // administrator starts, the command that starts it (`advice`).
    struct Outcome {
        std::optional<QString> unit; // the unit asked to start
        std::optional<QString> error;
        std::optional<QString> advice;
    };

    // The user units tried, in order.
    static const QStringList &userUnits();
    static inline const QString systemServiceText =
        QStringLiteral("Docker's engine is a system service here, which only an administrator can start. "
                       "Start it in a terminal with: sudo systemctl start docker");
    static inline const QString notFoundText =
        QStringLiteral("Couldn't find Docker Desktop or rootless Docker among your services. If you use Colima, "
                       "run `colima start` in a terminal.");
    // The same where Debian's packages bring an engine of their own.
    static inline const QString debianNotFoundText =
        QStringLiteral("Couldn't find Docker Desktop or rootless Docker among your services, and the system's "
                       "docker engine is not installed. Install and start it in a terminal with: "
                       "sudo apt install docker.io, then: sudo systemctl start docker. If you use Colima, "
                       "run `colima start` in a terminal.");

    DockerEngineStarter();
    explicit DockerEngineStarter(Environment environment);

    QCoro::Task<Outcome> start() const;

private:
    Environment env_;
};
